/*
 * Breaks logged frames into labelled fields, sorts log entries into classes and keeps a bounded
 * log that can be written out as text. unfold() chooses the path by the entry's kind: a request is
 * cut at fixed offsets, while received bytes go through modbus::parseReply(), whose view says
 * where the frame starts, how long it is and what does not match. A read reply carries no register
 * numbers, so the request passed along with it supplies the first one. classify() works from the
 * recorded kind and outcome and does not look at the bytes.
 */
#include "operations/traffic.h"

#include "modbus/crc16.h"
#include "modbus/hextext.h"
#include "modbus/rtureply.h"
#include "operations/clock.h"
#include "operations/statustext.h"
#include "sensor/calibration.h"
#include "sensor/sensormap.h"

#include <QCoreApplication>
#include <span>

namespace phcom {

namespace {

// Borrows the bytes without a copy, so the span holds only while the array lives unchanged. A
// negative count means up to the end. Neither from nor count is checked against the size; callers
// must stay inside it.
std::span<const std::uint8_t> span(const QByteArray& bytes, qsizetype from = 0,
                                   qsizetype count = -1) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if (count < 0)
        count = bytes.size() - from;
    return {data + from, std::size_t(count)};
}

QString hex(const QByteArray& bytes, qsizetype from = 0, qsizetype count = -1) {
    return QString::fromStdString(modbus::hexText(span(bytes, from, count)));
}

// High byte first, as Modbus sends a register: 01 2C gives 300. The casts to unsigned keep a byte
// of 0x80 or more from being sign-extended into the other half. Needs at + 1 inside the array.
quint16 word(const QByteArray& bytes, qsizetype at) {
    return quint16((std::uint8_t(bytes[at]) << 8) | std::uint8_t(bytes[at + 1]));
}

QString functionName(std::uint8_t fn) {
    // The top bit marks an exception reply; without the mask 0x83 would not be named like the 0x03
    // it answers.
    switch (fn & 0x7F) {
    case modbus::kFnReadHolding:
        return QCoreApplication::translate("Traffic", "读保持寄存器");
    case modbus::kFnReadInput:
        return QCoreApplication::translate("Traffic", "读输入寄存器");
    case modbus::kFnWriteSingle:
        return QCoreApplication::translate("Traffic", "写单个寄存器");
    case modbus::kFnReadAddress:
        return QCoreApplication::translate("Traffic", "查询设备地址");
    default:
        return QCoreApplication::translate("Traffic", "未知功能");
    }
}

// What a register of the sensor holds, counted from register 0 (reads) or as written to
// (writes: the calibration rows and the bus address).
QString registerName(quint16 reg) {
    switch (reg) {
    case sensor::Ph:
        return QCoreApplication::translate("Traffic", "pH");
    case sensor::Millivolt:
        return QCoreApplication::translate("Traffic", "电极电压");
    case sensor::Ad:
        return QCoreApplication::translate("Traffic", "AD 值");
    case sensor::Fourth:
        return QCoreApplication::translate("Traffic", "第四值");
    // A calibration row is read at one register and written at another, and both get the same
    // name. These are case labels, so the numbers must be compile-time constants, and two equal
    // ones would not compile.
    case calibration::readRegister(0):
    case calibration::writeRegister(0):
        return QCoreApplication::translate("Traffic", "量程缩放系数");
    case calibration::readRegister(1):
    case calibration::writeRegister(1):
        return QCoreApplication::translate("Traffic", "中性偏移量");
    case calibration::readRegister(2):
    case calibration::writeRegister(2):
        return QCoreApplication::translate("Traffic", "碱性量程缩放系数");
    case sensor::kAddressRegister:
        return QCoreApplication::translate("Traffic", "设备地址");
    default:
        return QCoreApplication::translate("Traffic", "寄存器 %1").arg(reg);
    }
}

// A register's value as this sensor means it.
QString valueMeaning(quint16 reg, quint16 value) {
    if (reg < sensor::kMeasurementRegisters) {
        QString text = sensor::measurementText(reg, value);
        if (reg == sensor::Millivolt)
            text += QStringLiteral(" mV");
        return registerName(reg) + QLatin1Char(' ') + text;
    }
    // A row's value reads the same whether it was read or written. What displayText() cannot show
    // falls back to the raw number.
    for (int row = 0; row < calibration::kRows; ++row) {
        if (reg == calibration::readRegister(row) || reg == calibration::writeRegister(row))
            return registerName(reg) + QLatin1Char(' ') +
                   calibration::displayText(row, value).value_or(QString::number(value));
    }
    return registerName(reg) + QLatin1Char(' ') + QString::number(value);
}

// Needs a frame of at least two bytes, ending in its CRC. For 8 bytes the CRC is computed over
// bytes 0 to 5 and compared with bytes 6 and 7.
TrafficField crcField(const QByteArray& frame) {
    const qsizetype n = frame.size();
    const quint16 computed = modbus::crc16(span(frame, 0, n - 2));
    const bool right = modbus::crcOk(span(frame));
    // On the wire the CRC goes low-order byte first.
    const QString expected = QStringLiteral("%1 %2")
                                 .arg(computed & 0xFF, 2, 16, QLatin1Char('0'))
                                 .arg(computed >> 8, 2, 16, QLatin1Char('0'))
                                 .toUpper();
    // The expected bytes stand in wire order, so a computed 0x0A84 reads "84 0A" and can be
    // compared directly with the hex beside it.
    return {QCoreApplication::translate("Traffic", "CRC"), hex(frame, n - 2, 2),
            right ? QCoreApplication::translate("Traffic", "正确")
                  : QCoreApplication::translate("Traffic", "错误（应为 %1）").arg(expected),
            !right};
}

// Serves requests, replies and reported addresses alike. The query target is tested first, so it
// is not described as an ordinary device number.
QString addressMeaning(std::uint8_t a) {
    if (a == sensor::kAddressQueryTarget)
        return QCoreApplication::translate("Traffic", "地址查询（任一传感器应答）");
    if (a == 0)
        return QCoreApplication::translate("Traffic", "广播");
    return QCoreApplication::translate("Traffic", "设备 %1").arg(a);
}

QList<TrafficField> unfoldRequest(const QByteArray& b) {
    QList<TrafficField> fields;
    // This test makes the fixed offsets below valid: address, function, two words and CRC fill 8
    // bytes. Anything shorter is shown whole as one faulty field.
    if (b.size() < 8) {
        fields.append({QCoreApplication::translate("Traffic", "字节"), hex(b),
                       QCoreApplication::translate("Traffic", "不足一个请求帧（8 字节）"), true});
        return fields;
    }
    const std::uint8_t fn = std::uint8_t(b[1]);
    fields.append({QCoreApplication::translate("Traffic", "地址"), hex(b, 0, 1),
                   addressMeaning(std::uint8_t(b[0]))});
    fields.append(
        {QCoreApplication::translate("Traffic", "功能码"), hex(b, 1, 1), functionName(fn)});
    // Both words are cut before their meaning is known; the function decides it below. In 01 03 00
    // 00 00 04 they are start register 0 and count 4.
    const quint16 first = word(b, 2);
    const quint16 second = word(b, 4);
    if (fn == modbus::kFnReadHolding || fn == modbus::kFnReadInput) {
        fields.append({QCoreApplication::translate("Traffic", "起始寄存器"), hex(b, 2, 2),
                       registerName(first)});
        fields.append({QCoreApplication::translate("Traffic", "寄存器数"), hex(b, 4, 2),
                       QCoreApplication::translate("Traffic", "%1 个").arg(second)});
    } else if (fn == modbus::kFnWriteSingle) {
        fields.append(
            {QCoreApplication::translate("Traffic", "寄存器"), hex(b, 2, 2), registerName(first)});
        fields.append({QCoreApplication::translate("Traffic", "写入值"), hex(b, 4, 2),
                       valueMeaning(first, second)});
    } else {
        // Functions without a layout here, the address query among them, show their four middle
        // bytes with no meaning given.
        fields.append({QCoreApplication::translate("Traffic", "数据"), hex(b, 2, 4), QString()});
    }
    // The CRC is checked over the first 8 bytes, so bytes after them do not turn a good frame into
    // a bad one.
    fields.append(crcField(b.left(8)));
    return fields;
}

// The request a reply answers: the one written before it, or, when that is not known, one
// shaped from the reply's own address and function.
modbus::Request requestFor(const QByteArray& reply, const QByteArray& request) {
    modbus::Request r{};
    if (request.size() >= 8) {
        for (std::size_t i = 0; i < r.size(); ++i)
            r[i] = std::uint8_t(request[qsizetype(i)]);
    } else if (reply.size() >= 2) {
        // A request carries the plain function code, so the exception bit is dropped: 0x83 becomes
        // 0x03. The other bytes stay zero, which makes a shaped read start at register 0.
        r[0] = std::uint8_t(reply[0]);
        r[1] = std::uint8_t(reply[1]) & 0x7F;
    }
    return r;
}

// Parses once against the request, then cuts the bytes into noise, frame and surplus. An early
// return keeps the fields found so far, so a broken reply still shows its readable part.
QList<TrafficField> unfoldReply(const QByteArray& b, const QByteArray& request) {
    QList<TrafficField> fields;
    if (b.isEmpty())
        return fields;
    const modbus::Request req = requestFor(b, request);
    const modbus::ReplyView v = modbus::parseReply(span(b), req);
    const auto at = qsizetype(v.noise);
    if (v.noise > 0)
        fields.append(
            {QCoreApplication::translate("Traffic", "帧前字节"), hex(b, 0, at),
             QCoreApplication::translate("Traffic", "%1 字节干扰，不属于应答").arg(v.noise), true});
    // A complete frame is cut to its own length; an incomplete one takes all that is left, which
    // is what -1 means to mid(). With 12 bytes, 2 of noise and a length of 9, the frame is bytes 2
    // to 10, and byte 11 is shown at the end as surplus.
    const QByteArray frame = b.mid(at, v.complete ? qsizetype(v.length) : -1);
    if (frame.size() < 2) {
        fields.append(
            {QCoreApplication::translate("Traffic", "字节"), hex(frame),
             QCoreApplication::translate("Traffic", "不完整：还缺 %1 字节").arg(v.missing), true});
        return fields;
    }
    // Address and function are marked as mismatched only against a request that was really passed
    // in. One shaped by requestFor() comes from the reply itself and is no evidence.
    const bool asked = request.size() >= 8;
    QString from = addressMeaning(v.address);
    if (asked && !v.addressMatches)
        from +=
            QCoreApplication::translate("Traffic", "（请求的是 %1）").arg(std::uint8_t(request[0]));
    fields.append({QCoreApplication::translate("Traffic", "地址"), hex(frame, 0, 1), from,
                   asked && !v.addressMatches});
    fields.append(
        {QCoreApplication::translate("Traffic", "功能码"), hex(frame, 1, 1),
         v.exception
             ? QCoreApplication::translate("Traffic", "异常应答：%1").arg(functionName(v.function))
             : functionName(v.function),
         v.exception || (asked && !v.functionMatches)});
    // Stops before the CRC field, because the last two bytes of an incomplete frame need not be
    // its CRC.
    if (!v.complete) {
        fields.append(
            {QCoreApplication::translate("Traffic", "其余字节"), hex(frame, 2),
             QCoreApplication::translate("Traffic", "不完整：还缺 %1 字节").arg(v.missing), true});
        return fields;
    }
    const std::uint8_t fn = v.function & 0x7F;
    if (v.exception) {
        fields.append({QCoreApplication::translate("Traffic", "异常码"), hex(frame, 2, 1),
                       exceptionMeaning(v.exceptionCode), true});
    } else if ((fn == modbus::kFnReadHolding || fn == modbus::kFnReadInput) && frame.size() > 5 &&
               fn == req[1]) {
        // The register numbers come from the request, so this layout is used only when the reply's
        // function is the one requested. More than 5 bytes means there is data besides address,
        // function, byte count and CRC.
        const int count = std::uint8_t(frame[2]);
        fields.append({QCoreApplication::translate("Traffic", "字节数"), hex(frame, 2, 1),
                       QCoreApplication::translate("Traffic", "%1 字节").arg(count)});
        const quint16 start = modbus::firstWord(req);
        // Register i lies in bytes 3 + 2i and 4 + 2i, and both must come before the CRC. In a
        // 9-byte frame the limit is 7: i = 0 and 1 end at bytes 4 and 6, and i = 2 would need byte
        // 8. The limit comes from the frame's size, not from the byte count it states.
        for (qsizetype i = 0; 3 + 2 * i + 1 < frame.size() - 2; ++i) {
            const auto reg = quint16(start + i);
            fields.append({QCoreApplication::translate("Traffic", "寄存器 %1").arg(reg),
                           hex(frame, 3 + 2 * i, 2), valueMeaning(reg, word(frame, 3 + 2 * i))});
        }
    } else if (fn == modbus::kFnWriteSingle && frame.size() == 8) {
        // A reply to a single write names its own register, so unlike a read it needs nothing from
        // the request.
        fields.append({QCoreApplication::translate("Traffic", "寄存器"), hex(frame, 2, 2),
                       registerName(word(frame, 2))});
        fields.append({QCoreApplication::translate("Traffic", "值"), hex(frame, 4, 2),
                       valueMeaning(word(frame, 2), word(frame, 4))});
    } else if (v.reportedAddress) {
        fields.append(
            {QCoreApplication::translate("Traffic", "字节数"), hex(frame, 2, 1), QString()});
        fields.append({QCoreApplication::translate("Traffic", "传感器地址"), hex(frame, 3, 1),
                       addressMeaning(*v.reportedAddress)});
    } else if (frame.size() > 4) {
        // Leaves out address, function and CRC, 4 bytes in all: a 7-byte frame shows bytes 2 to 4,
        // and a 4-byte frame gets no such field.
        fields.append({QCoreApplication::translate("Traffic", "数据"),
                       hex(frame, 2, frame.size() - 4), QString()});
    }
    fields.append(crcField(frame));
    if (v.extra > 0)
        fields.append({QCoreApplication::translate("Traffic", "帧后字节"),
                       hex(b, at + frame.size()),
                       QCoreApplication::translate("Traffic", "%1 字节多余").arg(v.extra), true});
    return fields;
}

} // namespace

// The kind decides first; the outcome is looked at only for a Reply. A Stray is therefore Late
// whatever outcome it carries.
TrafficClass classify(const TrafficEntry& e) {
    switch (e.kind) {
    case TrafficEntry::Kind::Request:
        return TrafficClass::Request;
    case TrafficEntry::Kind::Event:
        return TrafficClass::Event;
    case TrafficEntry::Kind::Stray:
        return TrafficClass::Late;
    case TrafficEntry::Kind::NoReply:
        return TrafficClass::NoReply;
    case TrafficEntry::Kind::Reply:
        break;
    }
    switch (e.outcome) {
    case Outcome::Ok:
        return TrafficClass::Good;
    case Outcome::BadCrc:
        return TrafficClass::BadCrc;
    case Outcome::OtherAddress:
        return TrafficClass::OtherAddress;
    case Outcome::Exception:
        return TrafficClass::Exception;
    case Outcome::NoReply:
        return TrafficClass::NoReply;
    // These outcomes share one class. They are listed instead of left to a default, so a compiler
    // can warn when an added outcome has no case; until it gets one it counts as OtherFault.
    case Outcome::OtherFunction:
    case Outcome::Short:
    case Outcome::Long:
    case Outcome::Noise:
    case Outcome::Dropped:
        break;
    }
    return TrafficClass::OtherFault;
}

// Names the classes that are not faults, so a class added later counts as a fault until it is
// excluded here.
bool isFault(TrafficClass c) {
    return c != TrafficClass::Request && c != TrafficClass::Good && c != TrafficClass::Event;
}

QString className(TrafficClass c) {
    switch (c) {
    case TrafficClass::Request:
        return QCoreApplication::translate("Traffic", "请求帧");
    case TrafficClass::Good:
        return QCoreApplication::translate("Traffic", "正确应答");
    case TrafficClass::BadCrc:
        return QCoreApplication::translate("Traffic", "CRC 错误");
    case TrafficClass::OtherAddress:
        return QCoreApplication::translate("Traffic", "其他地址");
    case TrafficClass::Exception:
        return QCoreApplication::translate("Traffic", "异常应答");
    case TrafficClass::NoReply:
        return QCoreApplication::translate("Traffic", "无应答");
    case TrafficClass::Late:
        return QCoreApplication::translate("Traffic", "迟到或多余的字节");
    case TrafficClass::OtherFault:
        return QCoreApplication::translate("Traffic", "其他错误");
    case TrafficClass::Event:
        return QCoreApplication::translate("Traffic", "事件");
    }
    return QString();
}

QList<TrafficField> unfold(const TrafficEntry& entry, const QByteArray& request) {
    switch (entry.kind) {
    case TrafficEntry::Kind::Request:
        return unfoldRequest(entry.bytes);
    case TrafficEntry::Kind::Reply:
    // Bytes that came before a timeout are unfolded like a reply; with none, the list is empty.
    case TrafficEntry::Kind::NoReply:
        return unfoldReply(entry.bytes, request);
    case TrafficEntry::Kind::Stray:
        // Stray bytes are not tied to a request, so no address or function mismatch is marked, and
        // registers are counted from 0.
        return unfoldReply(entry.bytes, {});
    case TrafficEntry::Kind::Event:
        break;
    }
    return {};
}

bool containsBytes(const QByteArray& bytes, const QByteArray& needle) {
    // QByteArray finds an empty needle in any array, so without the first test an empty search
    // would match every entry.
    return !needle.isEmpty() && bytes.contains(needle);
}

void TrafficLog::add(TrafficEntry entry) {
    // With no capacity the size test below would hold for an empty log and pop from it. Such
    // entries are not counted in total_ either.
    if (capacity_ == 0)
        return;
    // Makes room before adding, so the log never grows past its capacity through this call. With a
    // capacity of 3 the fourth entry pushes out the first, while total_ goes on to 4.
    if (entries_.size() >= capacity_)
        entries_.pop_front();
    entries_.push_back(std::move(entry));
    ++total_;
}

QString TrafficLog::kindText(TrafficEntry::Kind kind) {
    switch (kind) {
    case TrafficEntry::Kind::Request:
        return QCoreApplication::translate("Traffic", "发送");
    case TrafficEntry::Kind::Reply:
        return QCoreApplication::translate("Traffic", "接收");
    case TrafficEntry::Kind::Stray:
        return QCoreApplication::translate("Traffic", "多余");
    case TrafficEntry::Kind::NoReply:
        return QCoreApplication::translate("Traffic", "超时");
    case TrafficEntry::Kind::Event:
        return QCoreApplication::translate("Traffic", "事件");
    }
    return QString();
}

// Bytes and verdict are left out when empty, with their separators. The two spaces before the
// verdict set it apart from the hex bytes, which have single ones.
QString TrafficLog::line(const TrafficEntry& e, Stamp stamp) {
    const QString direction = kindText(e.kind);
    QString out = (stamp == Stamp::Person ? clock::forPerson(e.time) : clock::forMachine(e.time)) +
                  QLatin1Char(' ') + direction;
    if (!e.bytes.isEmpty())
        out += QLatin1Char(' ') + hex(e.bytes);
    if (!e.verdict.isEmpty())
        out += QStringLiteral("  ") + e.verdict;
    return out;
}

QString TrafficLog::fileHeader() {
    // Promises UTC times to whoever reads the file, so the lines below it must be made with
    // Stamp::Machine, as fileText() does.
    return QStringLiteral("# phcom traffic; times in UTC (ISO 8601, Z); bytes in hex");
}

// Writes the entries still held, oldest first; those already pushed out are not in the text. Each
// line ends in a newline, and an empty log gives the header alone.
QString TrafficLog::fileText() const {
    QString out = fileHeader() + QLatin1Char('\n');
    for (const TrafficEntry& e : entries_) {
        out += line(e, Stamp::Machine);
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace phcom
