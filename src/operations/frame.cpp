/*
 * Builds request heads through the modbus helpers, closes them with a CRC that passes through the
 * shared FormState, and renders frames, single bytes and receptions as hexadecimal text.
 */
#include "operations/frame.h"

#include "modbus/hextext.h"

#include <span>

namespace phcom {

namespace {

// The bytes as text in `form`, written straight into the string.
QString hexString(std::span<const quint8> bytes, modbus::HexForm form) {
    // The string starts with undefined contents, so hexLength and writeHex must be given the same
    // form and byte count.
    QString out(qsizetype(modbus::hexLength(bytes.size(), form)), Qt::Uninitialized);
    modbus::writeHex(reinterpret_cast<char16_t*>(out.data()), bytes, form);
    return out;
}

} // namespace

quint16 Crc16(const quint8* cmdstring, int j, FormState& state) {
    // j is a last index, so 5 covers six bytes, and a negative j gives length 0. A CRC of 0x1234
    // leaves 0x34 in HiByte and 0x12 in LoByte.
    const quint16 crc = modbus::crc16(cmdstring, j >= 0 ? std::size_t(j) + 1 : 0);
    state.HiByte = crc & 0xFF;
    state.LoByte = quint8((crc & 0xFF00) / 256);
    return crc;
}

void sealFrame(Frame& frame, FormState& state) {
    // Bytes 0 to 5 must be final by now: a later change to them needs a new seal.
    Crc16(frame.data(), 5, state);
    frame[6] = quint8(state.HiByte);
    frame[7] = state.LoByte;
}

QString FormatHex(quint8 bb) {
    return hexString(std::span(&bb, 1), modbus::HexForm::Plain);
}

QString echoLine(const Frame& frame) {
    return hexString(frame, modbus::HexForm::Echo);
}

QString replyDump(const QByteArray& bytes) {
    return hexString(
        std::span(reinterpret_cast<const quint8*>(bytes.constData()), std::size_t(bytes.size())),
        modbus::HexForm::Dump);
}

Frame readRequest(quint8 address, quint8 function, quint8 start, quint8 count) {
    return modbus::readRequest(address, function, start, count);
}

Frame writeRequest(quint8 address, quint16 reg, quint16 value) {
    return modbus::writeRequest(address, reg, value);
}

Frame addressQuery() {
    return modbus::addressQuery();
}

} // namespace phcom
