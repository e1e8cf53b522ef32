#include "sensor/calibration.h"

#include "sensor/numeric.h"

namespace phcom {

QString fixedPoint(quint16 value, int decimals) {
    int scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    return QStringLiteral("%1.%2")
        .arg(value / scale)
        .arg(value % scale, decimals, 10, QLatin1Char('0'));
}

namespace calibration {

std::optional<quint16> registerValue(int row, double entry) {
    float v = float(entry);
    if (v > 65535.0f || v < -65535.0f)
        return std::nullopt;
    if (isScaled(row))
        v = v * 10000.0f;
    if (v < 0)
        v = v + 65536.0f;
    const double r = numeric::roundHalfEven(double(v));
    // Entries such as 6.55355 on a scaled row, or -0.3 on row 1, pass the range test above
    // but do not fit the register: they are refused rather than sent wrapped.
    if (r < 0 || r > 65535)
        return std::nullopt;
    return quint16(r);
}

std::optional<quint16> exactRegisterValue(int row, double entry) {
    if (entry < registerRange(row).low)
        return std::nullopt;
    return registerValue(row, entry);
}

Range registerRange(int row) {
    return isScaled(row) ? Range{0, 65535 / 10000.0} : Range{-32768, 65535};
}

std::optional<QString> displayText(int row, quint16 reg) {
    if (isScaled(row))
        return fixedPoint(reg, kDecimals);
    if (row == 1)
        return QString::number(reg);
    return std::nullopt;
}

double displayValue(int row, quint16 reg) {
    return isScaled(row) ? reg / 10000.0 : double(reg);
}

Range printedRange(int row) {
    return row == 1 ? Range{0, 250} : Range{0.2, 5.0};
}

} // namespace calibration

} // namespace phcom
