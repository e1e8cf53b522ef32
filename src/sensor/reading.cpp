/*
 * Splits a reply frame into 16-bit registers and gives each its name, scaled value and display
 * text. decodeReading() numbers the pairs from the caller's start register, and takes the scaling
 * from the sensor map or, for calibration rows, from the calibration functions.
 */
#include "sensor/reading.h"

#include "sensor/calibration.h"
#include "sensor/sensormap.h"

namespace phcom::sensor {

namespace {
const char* const kMeasurementNames[kMeasurementRegisters] = {"ph", "mv", "ad", "fourth"};
const char* const kParameterNames[calibration::kRows] = {"scale", "offset", "alkaline-scale"};
} // namespace

QString registerName(int reg) {
    if (reg >= 0 && reg < kMeasurementRegisters)
        return QLatin1String(kMeasurementNames[reg]);
    const int row = reg - calibration::kReadOffset;
    if (calibration::isRow(row))
        return QLatin1String(kParameterNames[row]);
    return QStringLiteral("reg%1").arg(reg);
}

std::optional<Reading> decodeReading(const QByteArray& frame, int start) {
    if (frame.size() < 3)
        return std::nullopt;
    const auto byte = [&frame](qsizetype i) { return quint8(frame[i]); };
    const int pairs = byte(2) / 2;
    Reading r;
    for (int k = 0; k < pairs; ++k) {
        // For the bytes 01 03 02 02 BC with start 0, the single pair is at 3: 2 * 256 + 188 = 700,
        // a pH of 7.00.
        const qsizetype at = 3 + 2 * qsizetype(k);
        if (at + 1 >= frame.size())
            break;
        const auto raw = quint16(byte(at) * 256 + byte(at + 1));
        const int reg = start + k;
        Register out{reg, registerName(reg), raw, measurementValue(reg, raw),
                     measurementText(reg, raw)};
        // Calibration rows replace the plain number set above: 10000 in register 4 becomes 1.0 and
        // "1.0000". displayText() has a text for each row isRow() accepts, so the dereference
        // holds.
        if (const int row = reg - calibration::kReadOffset; calibration::isRow(row)) {
            out.value = calibration::displayValue(row, raw);
            out.text = *calibration::displayText(row, raw);
        }
        if (reg >= 0 && reg < kMeasurementRegisters) {
            // The slots are indexed by register number, so their order must stay that of the
            // Measurement values.
            std::optional<double>* slot[] = {&r.ph, &r.mv, &r.ad, &r.fourth};
            *slot[reg] = out.value;
        }
        r.registers.push_back(std::move(out));
    }
    if (r.registers.empty())
        return std::nullopt;
    return r;
}

} // namespace phcom::sensor
