/*
 * Reads the meaning out of a finished Result. usable() is the gate: parameters, addresses and the
 * readings of readingOf() are handed out only when the request ended normally and writeCheck()
 * verified the reply. readingByPosition() does without the verification, so a faulty reply can
 * still be shown.
 */
#include "client/result.h"

#include "sensor/calibration.h"
#include "sensor/sensormap.h"

#include <algorithm>

namespace phcom::client {

bool Result::usable() const {
    return !portError && !cancelled && writeCheck().verified();
}

WriteCheck Result::writeCheck() const {
    return checkWrite(request, view);
}

QString Result::word() const {
    // Tested first, so a request cancelled after its port failed still reads port-error; the reply
    // is looked at only when neither happened.
    if (portError)
        return QStringLiteral("port-error");
    if (cancelled)
        return QStringLiteral("cancelled");
    // Comes before the judgement's word because judge() does not compare the value echoed with the
    // one written: a wrong echo in a well-formed frame could otherwise read ok.
    if (writeCheck().verdict == WriteCheck::Verdict::Mismatch)
        return QStringLiteral("mismatch");
    return outcomeWord(judgement);
}

std::optional<double> Result::responseMs() const {
    // With nothing received, elapsed is the time waited, not a response time.
    if (portError || cancelled || received.isEmpty())
        return std::nullopt;
    return double(judgement.elapsed.count()) / 1000.0;
}

std::optional<sensor::Reading> readingByPosition(const Result& r) {
    if (r.operation != Operation::ReadMeasurement || r.portError || r.cancelled)
        return std::nullopt;
    // Capped at the bytes held; with 3 noise bytes, decoding starts at the fourth byte.
    const auto noise =
        qsizetype(std::min<std::size_t>(r.view.noise, std::size_t(r.received.size())));
    return sensor::decodeReading(r.received.mid(noise), r.start);
}

std::optional<sensor::Reading> readingOf(const Result& r) {
    if (!r.usable())
        return std::nullopt;
    return readingByPosition(r);
}

std::vector<sensor::Register> readingsOf(const Result& r) {
    if (auto reading = readingOf(r))
        return std::move(reading->registers);
    return {};
}

int parameterRow(const QString& name) {
    for (int row = 0; row < calibration::kRows; ++row)
        if (name == parameterName(row))
            return row;
    return -1;
}

QString parameterName(int row) {
    return calibration::isRow(row) ? sensor::registerName(calibration::kReadOffset + row)
                                   : QString();
}

std::optional<quint16> parameterRegister(const Result& r) {
    if (!r.usable())
        return std::nullopt;
    // A reply carrying several registers, or none, has no single parameter value and gives
    // nothing.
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
