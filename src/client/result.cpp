#include "client/result.h"

#include "sensor/calibration.h"
#include "sensor/sensormap.h"

namespace phcom::client {

bool Result::usable() const {
    return !portError && !cancelled && writeCheck().verified();
}

WriteCheck Result::writeCheck() const {
    return checkWrite(request, view);
}

QString Result::word() const {
    if (portError)
        return QStringLiteral("port-error");
    if (cancelled)
        return QStringLiteral("cancelled");
    if (writeCheck().verdict == WriteCheck::Verdict::Mismatch)
        return QStringLiteral("mismatch");
    return outcomeWord(judgement);
}

std::optional<double> Result::responseMs() const {
    if (portError || cancelled || received.isEmpty())
        return std::nullopt;
    return double(judgement.elapsed.count()) / 1000.0;
}

namespace {
const char* const kParameterNames[calibration::kRows] = {"scale", "offset", "alkaline-scale"};
const char* const kMeasurementNames[sensor::kMeasurementRegisters] = {"ph", "mv", "ad", "fourth"};
} // namespace

QString registerName(int reg) {
    if (reg >= 0 && reg < sensor::kMeasurementRegisters)
        return QLatin1String(kMeasurementNames[reg]);
    const int row = reg - calibration::kReadOffset;
    if (calibration::isRow(row))
        return QLatin1String(kParameterNames[row]);
    return QStringLiteral("reg%1").arg(reg);
}

std::vector<Reading> readingsOf(const Result& r) {
    std::vector<Reading> out;
    if (!r.usable() || r.operation != Operation::ReadMeasurement)
        return out;
    for (std::size_t i = 0; i < r.view.values.size(); ++i) {
        const int reg = r.start + int(i);
        const quint16 raw = r.view.values[i];
        const int row = reg - calibration::kReadOffset;
        Reading reading{reg, registerName(reg), raw, sensor::measurementValue(reg, raw),
                        sensor::measurementText(reg, raw)};
        if (calibration::isRow(row)) {
            reading.value = calibration::displayValue(row, raw);
            reading.text = *calibration::displayText(row, raw);
        }
        out.push_back(reading);
    }
    return out;
}

int parameterRow(const QString& name) {
    for (int row = 0; row < calibration::kRows; ++row)
        if (name == QLatin1String(kParameterNames[row]))
            return row;
    return -1;
}

QString parameterName(int row) {
    return calibration::isRow(row) ? QLatin1String(kParameterNames[row]) : QString();
}

std::optional<quint16> parameterRegister(const Result& r) {
    if (!r.usable())
        return std::nullopt;
    if (r.operation == Operation::ReadParameter && r.view.values.size() == 1)
        return r.view.values.front();
    if (r.operation == Operation::WriteParameter)
        return r.view.echoValue; // confirmed: the value written
    return std::nullopt;
}

std::optional<double> parameterValue(const Result& r) {
    const auto reg = parameterRegister(r);
    if (!reg)
        return std::nullopt;
    return calibration::displayValue(r.row, *reg);
}

std::optional<int> reportedAddress(const Result& r) {
    if (!r.usable())
        return std::nullopt;
    if (r.operation != Operation::ReadAddress && r.operation != Operation::ChangeAddress)
        return std::nullopt;
    // The same rule as the window's: the address of a valid reply that tells one.
    if (const auto station = sensor::stationFromReply(r.view, r.request))
        return int(*station);
    return std::nullopt;
}

} // namespace phcom::client
