/*
 * Builds eight-byte request frames, seals them with their CRC and writes bytes as hex text. The
 * builders leave bytes 6 and 7 at zero, so sealFrame() has to run after the first six bytes are
 * final.
 */
#include "frame.h"

namespace phcom {

// The Modbus CRC, low bit first; a length of 0 gives 0xFFFF.
quint16 crc16(const quint8* data, std::size_t length) {
    quint16 crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// `j` is the last index, not a length: 5 covers six bytes. HiByte takes the low half, which is
// sent first: 0x0A84 gives HiByte 0x84 and LoByte 0x0A.
quint16 Crc16(const quint8* cmdstring, int j, FormState& state) {
    const quint16 crc = j >= 0 ? crc16(cmdstring, std::size_t(j) + 1) : 0xFFFF;
    state.HiByte = crc & 0xFF;
    state.LoByte = quint8((crc & 0xFF00) / 256);
    return crc;
}

void sealFrame(Frame& frame, FormState& state) {
    Crc16(frame.data(), 5, state);
    frame[6] = quint8(state.HiByte);
    frame[7] = state.LoByte;
}

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";

void appendHex(QString& out, quint8 bb) {
    out += QLatin1Char(kDigits[bb >> 4]);
    out += QLatin1Char(kDigits[bb & 0x0F]);
}
} // namespace

QString FormatHex(quint8 bb) {
    QString out;
    appendHex(out, bb);
    return out;
}

// The space follows each byte here ("01 03 "), while replyDump() puts it in front (" 01 03").
QString echoLine(const Frame& frame) {
    QString out;
    out.reserve(3 * int(frame.size()));
    for (quint8 b : frame) {
        appendHex(out, b);
        out += QLatin1Char(' ');
    }
    return out;
}

QString replyDump(const QByteArray& bytes) {
    QString out;
    out.reserve(3 * bytes.size());
    for (char c : bytes) {
        out += QLatin1Char(' ');
        appendHex(out, quint8(c));
    }
    return out;
}

Frame readRequest(quint8 address, quint8 function, quint8 start, quint8 count) {
    return Frame{address, function, 0, start, 0, count, 0, 0};
}

// Register and value go high byte first: 0x0123 is sent as 01 23.
Frame writeRequest(quint8 address, quint16 reg, quint16 value) {
    return Frame{address,
                 0x06,
                 quint8(reg >> 8),
                 quint8(reg & 0xFF),
                 quint8(value >> 8),
                 quint8(value & 0xFF),
                 0,
                 0};
}

Frame addressQuery() {
    return Frame{0xFA, 0x25, 0x02, 0x00, 0x00, 0x01, 0, 0};
}

} // namespace phcom
