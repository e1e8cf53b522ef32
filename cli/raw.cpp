// phcom-cli raw: a frame typed in hex, sent, and the reply judged.

#include "cli/commands.h"
#include "cli/context.h"
#include "modbus/crc16.h"
#include "modbus/hextext.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace phcom::cli {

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
    if (cx.o.fixCrc) {
        if (frame.size() < 3)
            return cx.fail(kUsage, tr("--fix-crc needs at least 3 bytes"));
        frame.resize(frame.size() - 2);
    }
    if (cx.o.appendCrc || cx.o.fixCrc)
        modbus::appendCrc(frame);
    const QByteArray sent(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
    const auto r = cx.once([&] { return cx.client.sendRaw(sent); });
    if (!r)
        return kUsage;
    QJsonArray values;
    for (quint16 v : r->view.values)
        values.append(int(v));
    if (cx.o.json) {
        QJsonObject j = cx.resultJson(*r);
        if (!values.isEmpty())
            j.insert("values", values);
        if (r->view.reportedAddress)
            j.insert("address", int(*r->view.reportedAddress));
        cx.hold(j);
    } else {
        cx.out << "sent:  " << hex(r->sent) << '\n'
               << "reply: " << (r->received.isEmpty() ? tr("(none)") : hex(r->received)) << ' '
               << cx.verdictText(*r) << Qt::endl;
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
