/*
 * Turns the judged reply to a request into a verdict and a text for the operator. checkWrite()
 * first lets notTheReply() sort out silence and replies that are not the one asked for, giving
 * NoReply or BadReply. What passes is compared with the request, and different content gives
 * Mismatch with what came back. The code keeps no state, and the comparisons rely on that first
 * step having run.
 */
#include "client/writecheck.h"

#include "sensor/sensormap.h"

#include <optional>

namespace phcom::client {

namespace {

using modbus::ReplyView;
using Verdict = WriteCheck::Verdict;

QString hexByte(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// Pads to four digits, so 31 becomes "0x001F"; only the digits are upper-cased, the prefix stays
// as it is.
QString hexWord(std::uint16_t w) {
    return QStringLiteral("0x") +
           QString::number(w, 16).rightJustified(4, QLatin1Char('0')).toUpper();
}

WriteCheck verified() {
    return {Verdict::Verified, {}};
}

WriteCheck mismatch(const QString& cameBack) {
    return {Verdict::Mismatch, cameBack};
}

// The function code alone cannot tell the short form from a full echo, as both carry function 6;
// the reported address marks it.
bool isShortAnswer(const ReplyView& reply) {
    return reply.function == modbus::kFnWriteSingle && reply.reportedAddress.has_value();
}

// What came when it is not the reply asked for; nothing when it is.
std::optional<WriteCheck> notTheReply(const modbus::Request& request, const ReplyView& reply) {
    const auto bad = [](const QString& text) { return WriteCheck{Verdict::BadReply, text}; };
    switch (reply.verdict) {
    case ReplyView::Verdict::Incomplete: {
        // `length` includes the bytes still missing. With length 8, missing 3 and no noise, 5
        // bytes came and the text says "5 of 8". Noise alone also counts as something received, so
        // it gives BadReply and not NoReply.
        const std::size_t came = reply.noise + reply.length - reply.missing;
        if (came == 0)
            return WriteCheck{Verdict::NoReply, QStringLiteral("no reply")};
        return bad(QStringLiteral("a reply cut short: %1 of %2 bytes")
                       .arg(reply.length - reply.missing)
                       .arg(reply.length));
    }
    case ReplyView::Verdict::BadCrc:
        return bad(QStringLiteral("CRC wrong"));
    case ReplyView::Verdict::OtherAddress:
        // A short reply is measured against the new address, the request's second word, and not
        // against request[0], which the general text below names.
        if (sensor::isAddressChange(request) && isShortAnswer(reply))
            return bad(QStringLiteral("short reply from address %1, not the new address %2")
                           .arg(reply.address)
                           .arg(modbus::secondWord(request)));
        if (request[1] == modbus::kFnReadAddress)
            return bad(
                QStringLiteral("reply from address %1, outside 1 to 247").arg(reply.address));
        return bad(
            QStringLiteral("reply from address %1, not %2").arg(reply.address).arg(request[0]));
    case ReplyView::Verdict::OtherFunction:
        return bad(QStringLiteral("reply with function %1, not %2")
                       .arg(hexByte(reply.function), hexByte(request[1])));
    case ReplyView::Verdict::Exception: {
        QString name = QString::fromLatin1(modbus::exceptionName(reply.exceptionCode));
        name.replace(QLatin1Char('-'), QLatin1Char(' '));
        // The code is given even when exceptionName() has no name for it.
        const QString code = QStringLiteral("exception %1").arg(hexByte(reply.exceptionCode));
        return bad(name.isEmpty() ? code : QStringLiteral("%1 (%2)").arg(code, name));
    }
    case ReplyView::Verdict::UnexpectedLength:
        return bad(
            QStringLiteral("reply of %1 bytes, not %2").arg(reply.length).arg(reply.expected));
    case ReplyView::Verdict::Ok:
        break;
    }
    return std::nullopt;
}

// A valid 8-byte reply to a write with function 6 that is not its echo: what it carries.
WriteCheck otherEcho(const modbus::Request& request, const ReplyView& reply) {
    const quint16 reg = modbus::firstWord(request);
    // The register is compared first, so when both differ only the register is named. The value
    // text below takes for granted that the caller has already found the echo wrong.
    if (reply.echoRegister != reg)
        return mismatch(QStringLiteral("echo carries register %1, not %2")
                            .arg(hexWord(reply.echoRegister), hexWord(reg)));
    return mismatch(QStringLiteral("echo carries value %1, not %2")
                        .arg(reply.echoValue)
                        .arg(modbus::secondWord(request)));
}

// Acceptance comes first; the steps after it only pick the text for a refusal, and their order
// matters. Past the isShortAnswer() test the reported address has a value, and past the sender
// test reply.address equals the written one. So %1 can stand for both: 5 written, 7 carried gives
// "from address 5 carries address 7, not 5".
WriteCheck checkAddressChange(const modbus::Request& request, const ReplyView& reply) {
    if (sensor::stationFromReply(reply, request))
        return verified();
    const int written = modbus::secondWord(request);
    if (!sensor::isBusAddress(written))
        return mismatch(QStringLiteral("the new address %1 is outside 1 to 247").arg(written));
    if (!isShortAnswer(reply))
        return otherEcho(request, reply);
    if (reply.address != written)
        return mismatch(QStringLiteral("short reply from address %1, not the new address %2")
                            .arg(reply.address)
                            .arg(written));
    return mismatch(QStringLiteral("short reply from address %1 carries address %2, not %1")
                        .arg(reply.address)
                        .arg(*reply.reportedAddress));
}

} // namespace

WriteCheck checkWrite(const modbus::Request& request, const ReplyView& reply) {
    if (const auto bad = notTheReply(request, reply))
        return *bad;
    // Must come before the function 6 test, whose echo comparison has no texts for a short reply.
    if (sensor::isAddressChange(request))
        return checkAddressChange(request, reply);
    if (request[1] == modbus::kFnWriteSingle)
        return sensor::echoesWrite(reply, request) ? verified() : otherEcho(request, reply);
    // The text shows address 0 when the reply reported none.
    if (request[1] == modbus::kFnReadAddress && !sensor::stationFromReply(reply, request))
        return mismatch(QStringLiteral("reply from address %1 carries address %2")
                            .arg(reply.address)
                            .arg(reply.reportedAddress.value_or(0)));
    // For functions other than these, an Ok verdict is enough; no content is compared.
    return verified();
}

} // namespace phcom::client
