/*
 * Takes a command from its options to its exit code. openLine() settles the port and rate, opens
 * the client and applies framing, retries and timeout; once() then runs an exchange to its end,
 * exitOf() ranks the result, and explain() or unconfirmed() puts a bad one into words. Those words
 * go through fail(), which prints them and keeps the first, while hold() keeps the JSON object;
 * finish() joins the two, so hold() and fail() may be called in either order.
 */
#include "cli/context.h"

#include "modbus/hextext.h"
#include "transport/commset.h"
#include "transport/tcptransport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <cmath>

namespace phcom::cli {

namespace {
// How long after an unanswered request the line is still watched for a late reply.
constexpr std::chrono::milliseconds kLateWatch{500};

int stopBitsOf(const LineSettings& line) {
    return line.stopBits == LineSettings::StopBits::Two ? 2 : 1;
}

// What an exception code says the sensor made of the request.
QString exceptionGloss(int code) {
    // The codes are those of the Modbus standard. 5 and 6 share a text because in both cases the
    // request is not done yet and waiting is the remedy.
    switch (code) {
    case 1:
        return tr("it does not take this function");
    case 2:
        return tr("it has no such register");
    case 3:
        return tr("it does not take this value");
    case 4:
        return tr("it failed while carrying the request out (device failure): check the "
                  "sensor and its electrode, then try again");
    case 5:
    case 6:
        return tr("it is busy: try again in a moment");
    default:
        return tr("see the sensor's manual for this code");
    }
}
} // namespace

using client::Result;
using client::SensorClient;

QString hex(const QByteArray& b) {
    // The length is passed with the pointer, so a zero byte inside a reply does not cut the text
    // short.
    return QString::fromStdString(modbus::hexText(
        {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())}));
}

QString hexCapped(const QByteArray& b) {
    // Exactly 1024 bytes are still shown whole; 1025 are cut to the first 1024 and the total is
    // given. The test also keeps first() from being asked for more bytes than there are.
    if (b.size() <= kDumpBytes)
        return hex(b);
    return tr("%1 ... (%2 bytes in all, the first %3 shown)")
        .arg(hex(b.first(kDumpBytes)))
        .arg(b.size())
        .arg(kDumpBytes);
}

QString timeOfDay() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString utcNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString ms(double v) {
    return QString::number(v, 'f', 1);
}

// The order of the tests decides the code, because several can hold at once. A usable reply with
// bytes behind it falls through to the last line and becomes kBadReply.
int exitOf(const Result& r) {
    // A reply with more behind it may be two devices answering at once: no success. (Noise
    // before a whole reply is the line's, not the reply's.)
    if (r.usable() && r.judgement.outcome != Outcome::Long)
        return kDone;
    // Asked before the test for an empty reply: an exchange cancelled while waiting may have
    // received nothing and would otherwise count as a silent sensor.
    if (r.cancelled)
        return kCancelled;
    if (r.portError)
        return kPortError;
    if (r.received.isEmpty())
        return kNoReply;
    return kBadReply;
}

// Works on its own copy, so the rate and the other fields of the caller's settings carry over. Any
// number of stop bits other than 2 becomes one.
LineSettings framed(LineSettings line, QChar parity, int stopBits) {
    line.parity = parity;
    line.dataBits = 8;
    line.stopBits = stopBits == 2 ? LineSettings::StopBits::Two : LineSettings::StopBits::One;
    return line;
}

QString framingOf(const LineSettings& line) {
    return framingText(line.parity, stopBitsOf(line));
}

QString portsFolderProblem() {
    // An unset variable and an empty one both read as empty here and are no problem; an empty
    // return value means just that.
    const QString dir = qEnvironmentVariable("PHCOM_PORTS");
    if (dir.isEmpty() || QFileInfo(dir).isDir())
        return {};
    return tr("PHCOM_PORTS is set to %1, which is not a folder: no COMn stands for a "
              "device; make the folder or unset PHCOM_PORTS")
        .arg(dir);
}

Context::Context(Options options, QTextStream& out, QTextStream& err)
    : o(std::move(options)), out(out), err(err) {
    // The flag is set before cancel(), so code that wakes up because its exchange was cancelled
    // already finds it true. With cancelOnInterrupt off only the flag changes, and the command has
    // to stop its own work.
    QObject::connect(&interrupt, &Interrupt::raised, &client, [this] {
        interrupted = true;
        if (cancelOnInterrupt)
            client.cancel();
    });
}

int Context::fail(int code, const QString& message) {
    err << "phcom-cli: " << message << Qt::endl;
    // Later failures are still printed, but the first one stays the JSON error. Returning the code
    // lets a caller end with "return cx.fail(...)".
    if (error_.isEmpty())
        error_ = message;
    return code;
}

void Context::hold(const QJsonObject& object) {
    // A second call replaces the first object, so a command has to put all its fields into one.
    if (o.json)
        held_ = object;
}

void Context::emitJson(const QJsonObject& object) {
    // Compact form keeps an object on one line, and endl flushes it, so a program reading the pipe
    // gets each object as soon as it is written.
    out << QJsonDocument(object).toJson(QJsonDocument::Compact) << Qt::endl;
}

int Context::finish(int code) {
    if (!o.json)
        return code;
    // Success with nothing held prints nothing, which leaves room for commands that wrote their
    // own objects with emitJson().
    if (code == kDone) {
        if (held_)
            emitJson(*held_);
        return code;
    }
    // Fields held before the failure stay in the object: an address change that was acknowledged
    // but not answered still shows "answered_at_new" as false beside the error. An "error" that
    // resultJson() put in for a port failure is replaced by the message said on stderr.
    QJsonObject j = held_.value_or(QJsonObject{});
    j.insert("error", error_);
    j.insert("exit", code);
    emitJson(j);
    return code;
}

// The port and rate: from the options, else from comm.set as the window saved them. A
// damaged comm.set that would be needed is reported, never guessed around.
bool Context::lineSettings(QString& port, int& baud) {
    const QString path = CommSet::readPath();
    const CommSet::Contents saved = path.isEmpty() ? CommSet::Contents{} : CommSet::read(path);
    const bool ok = saved.status == CommSet::Status::Ok;
    // With both --port and --baud given nothing is taken from the file, so even a damaged one does
    // not stop the command.
    const bool needed = !o.port || !o.baud;
    if (needed && saved.status == CommSet::Status::Unusable) {
        fail(kUsage, tr("the saved settings %1 are damaged: %2; give --port and --baud, or "
                        "save the port again in the window (or remove the file)")
                         .arg(path, CommSet::damageTextEnglish(saved)));
        return false;
    }
    if (o.port)
        port = *o.port;
    else if (ok)
        port = QStringLiteral("COM%1").arg(saved.port);
    else {
        fail(kUsage, tr("no --port given and none saved in %1: give --port COMn or a "
                        "device (see 'phcom-cli ports')")
                         .arg(path.isEmpty() ? QStringLiteral("comm.set") : path));
        return false;
    }
    // Written straight to the stream and not through fail(): the command goes on, and the notice
    // must not become the JSON error of a later failure.
    if (!o.baud && ok && saved.rate == 0)
        err << "phcom-cli: "
            << tr("the saved rate in %1 is 0, which stands for 9600 baud").arg(path) << Qt::endl;
    // --baud wins, then a saved rate above 0, then 9600. The saved rate counts even when --port
    // names another port: saved 19200 with only --port given opens at 19200.
    baud = o.baud ? *o.baud : ok && saved.rate > 0 ? saved.rate : 9600;
    return true;
}

void Context::trace(bool sent, const QByteArray& bytes) {
    err << timeOfDay() << (sent ? " TX " : " RX ") << hex(bytes) << Qt::endl;
}

QString Context::where() const {
    return baud > 0 ? tr("%1 at %2").arg(port, rateText(baud, o.parity, o.stopBits)) : port;
}

QString Context::rateText(int rate, QChar parity, int stopBits) const {
    if (rate <= 0)
        return port;
    const QString framing = framingText(parity, stopBits);
    // The usual framing is left out, so where() gives "COM3 at 9600 baud" for 8N1 and adds the
    // framing only when it differs.
    return framing == QLatin1String("8N1") ? tr("%1 baud").arg(rate)
                                           : tr("%1 baud %2").arg(rate).arg(framing);
}

QString Context::rateText(const LineSettings& line) const {
    return rateText(line.rate, line.parity, stopBitsOf(line));
}

int Context::openLine() {
    // Everything that can be wrong with the arguments is tested before client.open(), so such a
    // mistake ends as kUsage and not as kPortError.
    if (!lineSettings(port, baud))
        return kUsage;
    if (isNetworkTarget(port)) {
        // A target that names no gateway is a wrong argument, not a port that failed.
        QString error;
        // Only a test that the target can be understood; the connection itself is made by
        // client.open() below.
        if (!networkTransport(port, error))
            return fail(kUsage, error);
        // All the options that do not fit are gathered first, so one message names them together.
        // Only a --baud that was given counts, not a rate saved in comm.set.
        QStringList serialOnly;
        if (o.lineGiven)
            serialOnly << QStringLiteral("--parity and --stop-bits");
        if (o.baud)
            serialOnly << QStringLiteral("--baud");
        if (o.allFramings || o.allRates || !o.rates.isEmpty())
            serialOnly << QStringLiteral("--all-framings, --all-rates and --rates");
        if (!serialOnly.isEmpty())
            return fail(kUsage, tr("%1 set a serial line, not a network gateway (set the line "
                                   "on the gateway)")
                                    .arg(serialOnly.join(QStringLiteral("; "))));
    }
    if (port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        if (const QString problem = portsFolderProblem(); !problem.isEmpty())
            return fail(kUsage, problem);
    if (!client.open(port, baud))
        return fail(kPortError,
                    client.errorString() +
                        (isNetworkTarget(port)
                             ? tr(": check the gateway's address and port, and that it is on")
                             : tr(": check the port with 'phcom-cli ports' and that no other "
                                  "program holds it")));
    baud = client.baud(); // 0 on a network gateway
    // On a network gateway there is no serial transport and this is skipped. The new framing
    // starts from the settings of the port already open, so its rate is kept.
    if (SerialTransport* serial = client.serial(); serial && o.lineGiven) {
        const LineSettings line = framed(serial->settings(), o.parity, o.stopBits);
        // The canonical path follows symbolic links, so a link that leads to a pseudo-terminal is
        // recognised too and the message can explain the refused parity.
        const bool pty = QFileInfo(client.devicePath())
                             .canonicalFilePath()
                             .startsWith(QLatin1String("/dev/pts/"));
        if (!serial->setSettings(line))
            return fail(kPortError,
                        tr("%1 does not take %2").arg(client.devicePath(), line.text()) +
                            (pty && line.parity != u'N' ? tr(" (a pseudo-terminal takes no parity)")
                                                        : QString()));
    }
    // Starts from the client's defaults: without --timeout, fixedTimeout stays as the default has
    // it.
    SensorClient::Settings s;
    s.retries = o.retries;
    if (o.timeoutMs)
        s.fixedTimeout = std::chrono::milliseconds(*o.timeoutMs);
    // A reply after the timeout tells a slow sensor from a silent one.
    s.lateWatch = kLateWatch;
    client.setSettings(s);
    if (!o.verbose)
        return kDone;
    // The bytes as they travel: on a network gateway as the socket carries them (with
    // Modbus TCP's header), else as the line does.
    const auto tracer = [this](bool sent, const QByteArray& b) { trace(sent, b); };
    // One source or the other is connected, never both, so an exchange is not traced twice. This
    // has to follow open(), which settles the kind of transport.
    if (auto* net = qobject_cast<NetworkTransport*>(&client.transport()))
        QObject::connect(net, &NetworkTransport::wire, tracer);
    else
        QObject::connect(&client, &SensorClient::traffic, tracer);
    return kDone;
}

std::optional<Result> Context::once(const std::function<bool()>& start) {
    auto r = client::runBlocking(client, start);
    // Empty means that no exchange was started. A port failure or a silent sensor comes back as a
    // Result instead, for exitOf() to judge.
    if (!r)
        fail(kUsage, client.errorString());
    return r;
}

QJsonObject Context::resultJson(const Result& r) const {
    QJsonObject j{{"port", port},     {"baud", baud},        {"verdict", r.word()},
                  {"tries", r.tries}, {"sent", hex(r.sent)}, {"reply", hex(r.received)}};
    if (const auto t = r.responseMs())
        j.insert("ms", *t);
    if (r.portError)
        j.insert("error", r.error);
    // Late bytes get keys of their own and do not change "reply" or the verdict. lateAt counts
    // microseconds: 410500 becomes 410.5.
    if (!r.late.isEmpty()) {
        j.insert("late", hex(r.late));
        j.insert("late_ms", double(r.lateAt.count()) / 1000.0);
    }
    return j;
}

QJsonObject Context::confirmJson(const Result& r) const {
    QJsonObject j = resultJson(r);
    // A port failure is left out because resultJson() already gave its "error".
    if (!r.portError && !r.usable())
        j.insert("came_back", r.writeCheck().cameBack);
    return j;
}

QString Context::verdictText(const Result& r) const {
    if (const auto t = r.responseMs())
        return QStringLiteral("(%1, %2 ms)").arg(r.word(), ms(*t));
    return QStringLiteral("(%1)").arg(r.word());
}

// The branches go from the most specific cause to the most general, and each relies on the ones
// before it having returned.
int Context::explain(const Result& r) {
    const int code = exitOf(r);
    if (code == kDone)
        return code;
    const QString where = this->where();
    if (r.cancelled)
        return fail(code, tr("interrupted, no reply taken"));
    const bool network = isNetworkTarget(port);
    if (r.portError)
        return fail(code, r.error + (network ? tr(": check the gateway and the network to it")
                                             : tr(": check the cable and the adapter")));
    if (code == kNoReply && !r.late.isEmpty()) {
        // With a timeout of 300 ms and a reply at 410.5 ms, the message says 110.5 ms late; 410.5
        // times 1.5 is 615.75, which rounds up to --timeout 650.
        const double at = double(r.lateAt.count()) / 1000.0;
        // Half as long again as the reply took, to the next 50 ms.
        const int suggest = int(std::ceil(at * 1.5 / 50.0)) * 50;
        return fail(code, tr("no reply from address %1 on %2 within %3 ms, but one came "
                             "late: %4 bytes %5 ms after the request (%6 ms late); the "
                             "sensor is slow, try --timeout %7")
                              .arg(r.request[0])
                              .arg(where)
                              .arg(r.timeout.count())
                              .arg(r.late.size())
                              .arg(ms(at))
                              .arg(ms(at - double(r.timeout.count())))
                              .arg(suggest));
    }
    // A write that went out may have been carried out though its answer was lost.
    const bool write = r.operation == client::Operation::WriteParameter ||
                       r.operation == client::Operation::ChangeAddress;
    const QString mayHaveWritten =
        write ? tr("; the value may have been written all the same: read it back before writing "
                   "again")
              : QString();
    if (code == kNoReply)
        return fail(code, (network ? tr("no reply from address %1 on %2 within %3 ms (tries: "
                                        "%4): check that the gateway passes the address on, and "
                                        "the sensor's wiring and power behind it, or find its "
                                        "address with 'phcom-cli scan'")
                                   : tr("no reply from address %1 on %2 within %3 ms (tries: "
                                        "%4): check wiring and power, or find the sensor's "
                                        "rate and address with 'phcom-cli scan'"))
                                  .arg(r.request[0])
                                  .arg(where)
                                  .arg(r.timeout.count())
                                  .arg(r.tries) +
                              mayHaveWritten);
    // An exception shares kBadReply with garbled replies, so it must be picked out before the
    // general message at the end. Its code is printed as two hex digits, 2 as "02".
    if (r.view.verdict == modbus::ReplyView::Verdict::Exception) {
        const auto name = modbus::exceptionName(r.view.exceptionCode);
        return fail(code, tr("the sensor answered exception %1 (%2): %3")
                              .arg(r.view.exceptionCode, 2, 16, QLatin1Char('0'))
                              .arg(QString::fromLatin1(name.data(), qsizetype(name.size())))
                              .arg(exceptionGloss(r.view.exceptionCode)));
    }
    if (r.usable()) // the reply, with bytes after it
        return fail(code, tr("the reply came with more than it should (%1) on %2: %3; a second "
                             "device may answer at this address, or the line is noisy")
                              .arg(r.word(), where, hexCapped(r.received)));
    // The hint about --retries is added only when none were asked for.
    return fail(code, tr("bad reply (%1) on %2: %3; check for noise or a second device on "
                         "the line")
                              .arg(r.word(), where, hexCapped(r.received)) +
                          (o.retries == 0 ? tr(", or try --retries") : QString()));
}

int Context::unconfirmed(const Result& r, const QString& what) {
    // Says nothing on success: the caller prints its own result line.
    if (exitOf(r) == kDone)
        return kDone;
    // Silence, port failures, interrupts and surplus bytes have their own words in explain(). What
    // remains is a reply that came but does not confirm the request, and that is reported with
    // what came instead.
    const client::WriteCheck check = r.writeCheck();
    // A confirmation with more behind it is no confirmation.
    if (r.portError || r.cancelled || r.usable() ||
        check.verdict == client::WriteCheck::Verdict::NoReply)
        return explain(r);
    return fail(kBadReply,
                tr("%1: %2 (reply: %3)").arg(what, check.cameBack, hexCapped(r.received)));
}

QString Context::readingsText(const Result& r) const {
    QStringList parts;
    for (const auto& reading : client::readingsOf(r))
        parts << reading.name + QLatin1Char('=') + reading.text;
    return parts.join(QLatin1Char(' '));
}

QJsonObject Context::readingsJson(const Result& r) const {
    QJsonObject j = resultJson(r);
    // Taken from the first byte of the request, so it is the address that was asked, present even
    // when no reply came.
    j.insert("address", int(r.request[0]));
    for (const auto& reading : client::readingsOf(r))
        j.insert(reading.name, reading.value);
    return j;
}

} // namespace phcom::cli
