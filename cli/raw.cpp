// phcom-cli raw: a frame typed in hex, sent, and the reply judged.

#include "cli/commands.h"
#include "cli/context.h"
#include "modbus/crc16.h"
#include "modbus/hextext.h"
#include "transport/tcptransport.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace phcom::cli {

namespace {
// The length of a request without its CRC, by its function code, where the code fixes it
// (reads and single writes; multiple writes by their byte count); 0 where it does not.
std::size_t requestLength(const std::vector<std::uint8_t>& frame) {
    if (frame.size() < 2)
        return 0;
    const std::uint8_t function = frame[1];
    if (function >= 1 && function <= 6)
        return 6;
    if ((function == 0x0F || function == 0x10) && frame.size() > 6)
        return 7 + std::size_t(frame[6]);
    return 0;
}
} // namespace

int runRaw(Context& cx) {
    const QString text = cx.o.args.join(QLatin1Char(' '));
    // Bytes are two digits each, so that a digit left out is not sent as a byte of its
    // own ("00 0" is no 00 00); one run without spaces is read two digits at a time.
    const QStringList tokens =
        text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (tokens.size() > 1)
        for (const QString& token : tokens)
            if (token.size() != 2)
                return cx.fail(kUsage, tr("'%1' in '%2' is not a byte: write each byte as two hex "
                                          "digits (01 03 00 00 00 01), or all of them in one run "
                                          "(010300000001)")
                                           .arg(token, text));
    const auto bytes = modbus::parseHex(text.toStdString());
    if (!bytes || bytes->empty())
        return cx.fail(kUsage, tr("'%1' is not a frame in hex (two digits a byte)").arg(text));
    std::vector<std::uint8_t> frame = *bytes;
    // Modbus TCP carries no CRC: the frame is typed without one (address, function, data)
    // and goes whole, behind the header; a CRC typed after it is left off, said so, when it
    // is right (or --fix-crc says the last two bytes are one), and otherwise is data.
    const bool mbap = qobject_cast<MbapTransport*>(&cx.client.transport()) != nullptr;
    QString crcNote;
    if (cx.o.fixCrc) {
        if (frame.size() < 3)
            return cx.fail(kUsage, tr("--fix-crc needs at least 3 bytes"));
        frame.resize(frame.size() - 2);
        if (mbap)
            crcNote = tr("the last two bytes typed, a CRC, are left off: Modbus TCP carries none");
    } else if (mbap && cx.o.appendCrc) {
        crcNote = tr("--crc adds nothing here: Modbus TCP carries no CRC");
    } else if (mbap && frame.size() >= 4 && modbus::crcOk(frame)) {
        frame.resize(frame.size() - 2);
        crcNote = tr("the last two bytes typed are the frame's CRC, left off: Modbus TCP carries "
                     "none");
    } else if (mbap && frame.size() == requestLength(frame) + 2) {
        // Two bytes more than the request has: a CRC typed wrong, never data to send.
        std::vector<std::uint8_t> right(frame.begin(), frame.end() - 2);
        modbus::appendCrc(right);
        return cx.fail(
            kUsage,
            tr("the last two bytes typed, %1, are not the frame's CRC (%2): "
               "Modbus TCP carries none, leave them off (or give --fix-crc)")
                .arg(hex(QByteArray(reinterpret_cast<const char*>(frame.data() + frame.size() - 2),
                                    2)),
                     hex(QByteArray(reinterpret_cast<const char*>(right.data() + right.size() - 2),
                                    2))));
    }
    // The transport takes an RTU frame and leaves its CRC off on the socket.
    if (cx.o.appendCrc || cx.o.fixCrc || mbap)
        modbus::appendCrc(frame);
    const QByteArray sent(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    if (!crcNote.isEmpty())
        cx.err << "phcom-cli: " << crcNote << Qt::endl;
    // What went over the socket, header and all.
    QByteArray socketSent, socketReceived;
    if (auto* net = qobject_cast<NetworkTransport*>(&cx.client.transport()))
        QObject::connect(net, &NetworkTransport::wire, net, [&](bool out, const QByteArray& b) {
            (out ? socketSent : socketReceived) += b;
        });
    const auto r = cx.once([&] { return cx.client.sendRaw(sent); });
    if (!r)
        return kUsage;
    // Over Modbus TCP the frames as they travelled: without the CRC, which the request never
    // had on the socket and the reply never brought (one is made here to judge it by).
    const auto shown = [mbap](const QByteArray& b) {
        return mbap && b.size() >= 2 ? b.first(b.size() - 2) : b;
    };
    QJsonArray values;
    for (quint16 v : r->view.values)
        values.append(int(v));
    if (cx.o.json) {
        QJsonObject j = cx.resultJson(*r);
        j.insert("sent", hex(shown(r->sent)));
        j.insert("reply", hex(shown(r->received)));
        if (mbap) {
            j.insert("socket_sent", hex(socketSent));
            j.insert("socket_reply", hex(socketReceived));
        }
        if (!values.isEmpty())
            j.insert("values", values);
        if (r->view.reportedAddress)
            j.insert("address", int(*r->view.reportedAddress));
        cx.hold(j);
    } else {
        cx.out << "sent:  " << hex(shown(r->sent)) << (mbap ? tr(" (no CRC)") : QString()) << '\n';
        if (mbap)
            cx.out << "  socket: " << hex(socketSent) << '\n';
        cx.out << "reply: "
               << (r->received.isEmpty() ? tr("(none)") : hexCapped(shown(r->received))) << ' '
               << cx.verdictText(*r) << '\n';
        if (mbap && !socketReceived.isEmpty())
            cx.out << "  socket: " << hexCapped(socketReceived) << '\n';
        cx.out << Qt::flush;
        if (!values.isEmpty()) {
            QStringList v;
            for (quint16 x : r->view.values)
                v << QString::number(x);
            cx.out << "registers: " << v.join(QLatin1Char(' ')) << Qt::endl;
        }
    }
    return cx.explain(*r);
}

} // namespace phcom::cli
