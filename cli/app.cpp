#include "cli/app.h"

#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/pollsummary.h"
#include "client/finder.h"
#include "client/sensorclient.h"
#include "modbus/crc16.h"
#include "modbus/hextext.h"
#include "modbus/wiretime.h"
#include "recording/csvrecord.h"
#include "sensor/calibration.h"
#include "sensor/numeric.h"
#include "sensor/sensormap.h"
#include "transport/commset.h"
#include "transport/portmap.h"
#include "transport/tcptransport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cmath>

namespace phcom::cli {

namespace {

// How long after an unanswered request the line is still watched for a late reply.
constexpr std::chrono::milliseconds kLateWatch{500};

using client::Result;
using client::SensorClient;

QString tr(const char* text) {
    return QCoreApplication::translate("phcom-cli", text);
}

QString hex(const QByteArray& b) {
    return QString::fromStdString(modbus::hexText(
        {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())}));
}

QString timeOfDay() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

// Now, as the JSON objects carry it.
QString utcNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString ms(double v) {
    return QString::number(v, 'f', 1);
}

// The exit code a single result ends a command with.
int exitOf(const Result& r) {
    if (r.usable())
        return kDone;
    if (r.portError)
        return kPortError;
    if (r.received.isEmpty())
        return kNoReply;
    return kBadReply;
}

// /dev/serial/by-id names by the device they stand for.
QHash<QString, QString> usbNames() {
    QHash<QString, QString> names;
    const QDir dir(QStringLiteral("/dev/serial/by-id"));
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        names.insert(fi.canonicalFilePath(), fi.fileName());
    return names;
}

class Runner {
  public:
    Runner(Options o, QTextStream& out, QTextStream& err)
        : o_(std::move(o)), out_(out), err_(err) {}

    int exec() {
        const QString& c = o_.command;
        if (c == QLatin1String("ports"))
            return ports();
        if (c == QLatin1String("scan"))
            return scan();
        if (const int e = openLine(); e != kDone)
            return e;
        if (c == QLatin1String("read"))
            return read();
        if (c == QLatin1String("poll"))
            return poll();
        if (c == QLatin1String("param"))
            return param();
        if (c == QLatin1String("address"))
            return address();
        return raw();
    }

  private:
    // One line on stderr, prefixed with the program's name.
    int fail(int code, const QString& message) {
        err_ << "phcom-cli: " << message << Qt::endl;
        return code;
    }

    void emitJson(const QJsonObject& o) {
        out_ << QJsonDocument(o).toJson(QJsonDocument::Compact) << Qt::endl;
    }

    // The port and rate: from the options, else from comm.set as the window saved them.
    bool lineSettings(QString& port, int& baud) {
        const QString path = CommSet::readPath();
        const CommSet::Contents saved = path.isEmpty() ? CommSet::Contents{} : CommSet::read(path);
        const bool ok = saved.status == CommSet::Status::Ok;
        if (o_.port)
            port = *o_.port;
        else if (ok && saved.port > 0)
            port = QStringLiteral("COM%1").arg(saved.port);
        else {
            fail(kUsage, tr("no --port given and none saved in %1: give --port COMn or a "
                            "device (see 'phcom-cli ports')")
                             .arg(path.isEmpty() ? QStringLiteral("comm.set") : path));
            return false;
        }
        baud = o_.baud ? *o_.baud : ok && saved.rate > 0 ? saved.rate : 9600;
        return true;
    }

    void trace(bool sent, const QByteArray& bytes) {
        err_ << timeOfDay() << (sent ? " TX " : " RX ") << hex(bytes) << Qt::endl;
    }

    // The port, and its line rate when it has one, for messages.
    QString where() const { return baud_ > 0 ? tr("%1 at %2 baud").arg(port_).arg(baud_) : port_; }
    // A rate the finder tried, or the port when it has none (a network gateway).
    QString rateText(int rate) const { return rate > 0 ? tr("%1 baud").arg(rate) : port_; }

    int openLine() {
        if (!lineSettings(port_, baud_))
            return kUsage;
        if (!client_.open(port_, baud_))
            return fail(kPortError,
                        client_.errorString() +
                            (isNetworkTarget(port_)
                                 ? tr(": check the gateway's address and port, and that it is on")
                                 : tr(": check the port with 'phcom-cli ports' and that no other "
                                      "program holds it")));
        baud_ = client_.baud(); // 0 on a network gateway
        SensorClient::Settings s;
        s.retries = o_.retries;
        if (o_.timeoutMs)
            s.fixedTimeout = std::chrono::milliseconds(*o_.timeoutMs);
        // A reply after the timeout tells a slow sensor from a silent one.
        s.lateWatch = kLateWatch;
        client_.setSettings(s);
        if (!o_.verbose)
            return kDone;
        // The bytes as they travel: on a network gateway as the socket carries them (with
        // Modbus TCP's header), else as the line does.
        const auto tracer = [this](bool sent, const QByteArray& b) { trace(sent, b); };
        if (auto* net = qobject_cast<NetworkTransport*>(&client_.transport()))
            QObject::connect(net, &NetworkTransport::wire, tracer);
        else
            QObject::connect(&client_, &SensorClient::traffic, tracer);
        return kDone;
    }

    // Runs one operation; nothing when the client refused its arguments (reported).
    std::optional<Result> once(const std::function<bool()>& start) {
        auto r = client::runBlocking(client_, start);
        if (!r)
            fail(kUsage, client_.errorString());
        return r;
    }

    // The common fields of a result's JSON object.
    QJsonObject resultJson(const Result& r) const {
        QJsonObject o{{"port", port_},    {"baud", baud_},       {"verdict", r.word()},
                      {"tries", r.tries}, {"sent", hex(r.sent)}, {"reply", hex(r.received)}};
        if (const auto t = r.responseMs())
            o.insert("ms", *t);
        if (r.portError)
            o.insert("error", r.error);
        if (!r.late.isEmpty()) {
            o.insert("late", hex(r.late));
            o.insert("late_ms", double(r.lateAt.count()) / 1000.0);
        }
        return o;
    }

    // resultJson() of a reply that must confirm the request (a write, the address query),
    // with what came back instead when it does not.
    QJsonObject confirmJson(const Result& r) const {
        QJsonObject o = resultJson(r);
        if (!r.portError && !r.usable())
            o.insert("came_back", r.writeCheck().cameBack);
        return o;
    }

    QString verdictText(const Result& r) const {
        if (const auto t = r.responseMs())
            return QStringLiteral("(%1, %2 ms)").arg(r.word(), ms(*t));
        return QStringLiteral("(%1)").arg(r.word());
    }

    // Says on stderr why a result is not usable, and what to do; returns its exit code.
    int explain(const Result& r) {
        const int code = exitOf(r);
        if (code == kDone)
            return code;
        const QString where = this->where();
        if (r.portError)
            return fail(code, r.error + tr(": check the cable and the adapter"));
        if (code == kNoReply && !r.late.isEmpty()) {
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
        if (code == kNoReply)
            return fail(code, tr("no reply from address %1 on %2 within %3 ms (tries: %4): "
                                 "check wiring and power, or find the sensor's rate and "
                                 "address with 'phcom-cli scan'")
                                  .arg(r.request[0])
                                  .arg(where)
                                  .arg(r.timeout.count())
                                  .arg(r.tries));
        if (r.view.verdict == modbus::ReplyView::Verdict::Exception) {
            const auto name = modbus::exceptionName(r.view.exceptionCode);
            return fail(code, tr("the sensor answered exception %1 (%2): it does not take "
                                 "this function, register or value")
                                  .arg(r.view.exceptionCode, 2, 16, QLatin1Char('0'))
                                  .arg(QString::fromLatin1(name.data(), qsizetype(name.size()))));
        }
        return fail(code, tr("bad reply (%1) on %2: %3; check for noise or a second device on "
                             "the line, or try --retries")
                              .arg(r.word(), where, hex(r.received)));
    }

    // Ends a command whose reply must confirm the request (a write, the address query):
    // kDone when it does; otherwise says on stderr what came back instead, after `what`.
    int unconfirmed(const Result& r, const QString& what) {
        if (r.usable())
            return kDone;
        const client::WriteCheck check = r.writeCheck();
        if (r.portError || check.verdict == client::WriteCheck::Verdict::NoReply)
            return explain(r);
        return fail(kBadReply, tr("%1: %2 (reply: %3)").arg(what, check.cameBack, hex(r.received)));
    }

    // --- ports -----------------------------------------------------------------------
    // Why this user may not open a port, and what to do about it.
    static QString accessHint(const PortMap::Access& a) {
        if (a.joinedNotActive)
            return tr("  no permission yet: log out and in again to use group %1").arg(a.group);
        if (a.group.isEmpty())
            return tr("  no permission to open it");
        return tr("  no permission: join group %1 (sudo usermod -aG %1 $USER, then log in "
                  "again)")
            .arg(a.group);
    }

    int ports() {
        const auto usb = usbNames();
        for (int n = 1; n <= 16; ++n) {
            const QString device = PortMap::devicePath(n);
            const QString real =
                device.isEmpty() ? QString() : QFileInfo(device).canonicalFilePath();
            const bool present = PortMap::describe(n).present;
            const QString name = usb.value(real);
            const PortMap::Access access =
                present ? PortMap::access(real.isEmpty() ? device : real) : PortMap::Access{};
            if (o_.json) {
                QJsonObject j{{"port", QStringLiteral("COM%1").arg(n)},
                              {"device", device},
                              {"present", present},
                              {"access", access.allowed}};
                if (!access.allowed)
                    j.insert("group", access.group);
                if (!real.isEmpty() && real != device)
                    j.insert("target", real);
                if (!name.isEmpty())
                    j.insert("usb", name);
                emitJson(j);
                continue;
            }
            QString line = QStringLiteral("COM%1").arg(n).leftJustified(7) +
                           (device.isEmpty() ? QStringLiteral("-") : device);
            if (!real.isEmpty() && real != device)
                line += QStringLiteral(" -> ") + real;
            line += present ? tr("  present") : tr("  absent");
            if (!name.isEmpty())
                line += QStringLiteral("  ") + name;
            if (!access.allowed)
                line += accessHint(access);
            out_ << line << Qt::endl;
        }
        return kDone;
    }

    // --- read, poll --------------------------------------------------------------------
    QString readingsText(const Result& r) const {
        QStringList parts;
        for (const auto& reading : client::readingsOf(r))
            parts << reading.name + QLatin1Char('=') + reading.text;
        return parts.join(QLatin1Char(' '));
    }

    QJsonObject readingsJson(const Result& r) const {
        QJsonObject o = resultJson(r);
        o.insert("address", int(r.request[0]));
        for (const auto& reading : client::readingsOf(r))
            o.insert(reading.name, reading.value);
        return o;
    }

    bool startRead() { return client_.readMeasurement(o_.address, o_.start, o_.registers); }

    int read() {
        const auto r = once([this] { return startRead(); });
        if (!r)
            return kUsage;
        if (o_.json)
            emitJson(readingsJson(*r));
        else if (r->usable())
            out_ << readingsText(*r) << ' ' << verdictText(*r) << Qt::endl;
        return explain(*r);
    }

    recording::RecordRow recordOf(const Result& r) const {
        recording::RecordRow row;
        row.time = QDateTime::currentDateTimeUtc();
        row.port = port_;
        row.rate = baud_;
        row.address = r.request[0];
        for (const auto& reading : client::readingsOf(r)) {
            std::optional<double>* fields[] = {&row.ph, &row.mv, &row.ad, &row.fourth};
            if (reading.reg < sensor::kMeasurementRegisters)
                *fields[reading.reg] = reading.value;
        }
        row.verdict = r.word();
        if (const auto t = r.responseMs())
            row.responseMs = int(std::lround(*t));
        row.raw = r.received;
        return row;
    }

    int poll() {
        std::optional<recording::CsvRecorder> csv;
        if (!o_.csv.isEmpty()) {
            csv.emplace(QStringLiteral(PHCOM_VERSION));
            if (!csv->open(o_.csv))
                return fail(kUsage,
                            tr("cannot record into %1: %2").arg(o_.csv, csv->errorString()));
        }
        const int interval = o_.fast ? 0 : o_.intervalMs.value_or(1000);
        const qint64 gapMs =
            std::chrono::ceil<std::chrono::milliseconds>(modbus::frameSilence(baud_)).count();
        client_.setReconnect(o_.reconnect);
        PollSummary summary;
        QEventLoop loop;
        QTimer next;
        next.setSingleShot(true);
        next.setTimerType(Qt::PreciseTimer);
        QElapsedTimer clock;
        qint64 due = 0; // polls that fell due, sent or missed
        bool stopping = false;
        int code = -1;

        const auto stop = [&] {
            stopping = true;
            next.stop();
            loop.quit();
        };
        // Polls keep their pace from the first one; a late one goes as soon as the line has
        // been silent for the 3.5 characters that end a frame. While the line is gone they
        // fall due at the same pace (back to back: as often as the port is looked for).
        const auto planNext = [&] {
            if (o_.count && due >= *o_.count) {
                stop();
                return;
            }
            if (o_.fast && !client_.isOpen()) {
                next.start(SensorClient::kReconnectPollMs);
                return;
            }
            next.start(int(std::max<qint64>(gapMs, due * interval - clock.elapsed())));
        };
        const auto send = [&] {
            if (stopping)
                return;
            ++due;
            // A port closed under the poll has gone away (its report may still be on its
            // way through the event loop): nothing goes out.
            if (!client_.isOpen()) {
                summary.missed();
                planNext();
                return;
            }
            if (!startRead()) {
                code = fail(kUsage, client_.errorString());
                stop();
            }
        };
        // One line on stderr; with --json one object on stdout as well.
        const auto report = [&](const QString& line, QJsonObject j) {
            err_ << "phcom-cli: " << timeOfDay() << ' ' << line << Qt::endl;
            if (!o_.json)
                return;
            j.insert("time", utcNow());
            j.insert("port", port_);
            emitJson(j);
        };
        QObject::connect(&next, &QTimer::timeout, send);
        QObject::connect(&client_, &SensorClient::finished, &loop, [&](const Result& r) {
            if (r.cancelled)
                return;
            summary.add(r);
            if (o_.json) {
                QJsonObject j = readingsJson(r);
                j.insert("time", utcNow());
                emitJson(j);
            } else {
                const QString values = r.usable() ? readingsText(r) + QLatin1Char(' ') : QString();
                out_ << timeOfDay() << ' ' << values << verdictText(r) << Qt::endl;
            }
            if (csv && csv->isOpen() && !csv->append(recordOf(r))) {
                code = fail(kUsage,
                            tr("recording into %1 stopped: %2").arg(o_.csv, csv->errorString()));
                stop();
                return;
            }
            if (r.portError && client_.isOpen()) { // the line is there, but took no request
                code = fail(kPortError, r.error);
                stop();
                return;
            }
            if (r.portError && !o_.reconnect) { // cut short by the loss, reported already
                stop();
                return;
            }
            planNext();
        });
        QObject::connect(&client_, &SensorClient::lost, &loop, [&](const QString& cause) {
            summary.lineLost();
            report(tr("%1 went away (%2)").arg(port_, cause) +
                       (o_.reconnect ? tr(": polling again when it comes back")
                                     : tr(": check the cable and the adapter")),
                   {{"event", "lost"}, {"cause", cause}, {"device", client_.linkStatus().target}});
            // Without reconnection the poll ends here, once the request the loss cut short
            // (if any) has been counted.
            if (!o_.reconnect && !client_.busy())
                stop();
        });
        QObject::connect(&client_, &SensorClient::reopened, &loop, [&] {
            const PollSummary::Outage o = summary.lineBack();
            report(tr("%1 is back after %2 s (polls missed: %3), polling again")
                       .arg(port_)
                       .arg(double(o.goneMs) / 1000.0, 0, 'f', 1)
                       .arg(o.missed),
                   {{"event", "reopened"}, {"gone_ms", o.goneMs}, {"missed", o.missed}});
        });
        Interrupt interrupt;
        QObject::connect(&interrupt, &Interrupt::raised, &loop, [&] {
            client_.cancel();
            stop();
        });
        clock.start();
        QTimer::singleShot(0, &loop, send);
        loop.exec();
        client_.cancel();

        if (o_.json)
            emitJson({{"summary", summary.json()}});
        else
            out_ << tr("--- %1, address %2: poll summary ---").arg(where()).arg(o_.address) << '\n'
                 << summary.text() << Qt::endl;
        return code >= 0 ? code : summary.exitCode();
    }

    // --- param -------------------------------------------------------------------------
    int param() {
        const QString name = o_.args.value(1);
        const int row = client::parameterRow(name);
        if (row < 0)
            return fail(kUsage, tr("no parameter '%1' (scale, offset, alkaline-scale)").arg(name));
        const bool set = o_.args.value(0) == QLatin1String("set");
        std::optional<double> value;
        if (set) {
            value = numeric::value(o_.args.value(2));
            if (!value)
                return fail(kUsage, tr("'%1' is not a number").arg(o_.args.value(2)));
            const auto range = calibration::printedRange(row);
            const int decimals = calibration::isScaled(row) ? calibration::kDecimals : 0;
            if (!range.contains(*value) && calibration::registerValue(row, *value))
                err_ << "phcom-cli: "
                     << tr("warning: %1 lies outside the range %2-%3 printed for %4")
                            .arg(o_.args.value(2))
                            .arg(range.low, 0, 'f', decimals)
                            .arg(range.high, 0, 'f', decimals)
                            .arg(name)
                     << Qt::endl;
        }
        const auto r = once([&] {
            return set ? client_.writeParameter(o_.address, row, *value)
                       : client_.readParameter(o_.address, row);
        });
        if (!r)
            return kUsage;
        const auto reg = client::parameterRegister(*r);
        if (o_.json) {
            QJsonObject j = set ? confirmJson(*r) : resultJson(*r);
            j.insert("address", o_.address);
            j.insert("param", name);
            if (reg) {
                j.insert("value", calibration::displayValue(row, *reg));
                j.insert("register", int(*reg));
            }
            emitJson(j);
        } else if (reg) {
            out_ << name << '=' << *calibration::displayText(row, *reg)
                 << (set ? tr(" written ") : QStringLiteral(" ")) << verdictText(*r) << Qt::endl;
        }
        if (set)
            return unconfirmed(
                *r, tr("%1=%2 not confirmed by address %3")
                        .arg(name)
                        .arg(*calibration::displayText(row, modbus::secondWord(r->request)))
                        .arg(o_.address));
        return explain(*r);
    }

    // --- address -----------------------------------------------------------------------
    int address() {
        const bool set = o_.args.value(0) == QLatin1String("set");
        std::optional<int> target;
        if (set) {
            const auto v = numeric::value(o_.args.value(1));
            target = v ? numeric::toInt(*v, INT_MIN, INT_MAX) : std::nullopt;
            if (!target)
                return fail(kUsage, tr("'%1' is not a whole number").arg(o_.args.value(1)));
        }
        const auto r = once([&] {
            return set ? client_.changeAddress(o_.address, *target) : client_.readAddress();
        });
        if (!r)
            return kUsage;
        if (set)
            return addressChanged(*r, *target);
        const auto reported = client::reportedAddress(*r);
        if (o_.json) {
            QJsonObject j = confirmJson(*r);
            if (reported)
                j.insert("address", *reported);
            emitJson(j);
        } else if (reported) {
            out_ << "address=" << *reported << ' ' << verdictText(*r) << Qt::endl;
        }
        return unconfirmed(*r, tr("no address in the reply to the address query"));
    }

    // A change to `target` that the sensor confirmed is followed by a measurement read at
    // `target`: only a sensor that answers there has moved.
    int addressChanged(const Result& change, int target) {
        std::optional<Result> atNew;
        if (change.usable()) {
            // The sensor may still be storing its new address: one try more than asked for.
            SensorClient::Settings s = client_.settings();
            s.retries = std::max(s.retries, 1);
            client_.setSettings(s);
            atNew = once([&] { return client_.readMeasurement(target); });
            if (!atNew)
                return kUsage;
        }
        const bool answered = atNew && atNew->usable();
        if (o_.json) {
            QJsonObject j = confirmJson(change);
            if (atNew) {
                j.insert("answered_at_new", answered);
                j.insert("verdict_at_new", atNew->word());
                j.insert("reply_at_new", hex(atNew->received));
            }
            if (answered)
                j.insert("address", target);
            emitJson(j);
        }
        if (!atNew)
            return unconfirmed(
                change,
                tr("address change from %1 to %2 not confirmed").arg(o_.address).arg(target));
        if (atNew->portError)
            return explain(*atNew);
        if (!answered)
            return fail(kNoReply,
                        tr("the change to address %1 was acknowledged, but the sensor did not "
                           "answer at %1 (%2): it may keep address %3, see 'phcom-cli address "
                           "get'")
                            .arg(target)
                            .arg(atNew->writeCheck().cameBack)
                            .arg(o_.address));
        if (!o_.json)
            out_ << tr("address changed to %1, the sensor answered at %1").arg(target) << Qt::endl;
        return kDone;
    }

    // --- raw ---------------------------------------------------------------------------
    int raw() {
        const auto bytes = modbus::parseHex(o_.args.join(QLatin1Char(' ')).toStdString());
        if (!bytes || bytes->empty())
            return fail(kUsage,
                        tr("'%1' is not a frame in hex").arg(o_.args.join(QLatin1Char(' '))));
        std::vector<std::uint8_t> frame = *bytes;
        if (o_.fixCrc) {
            if (frame.size() < 3)
                return fail(kUsage, tr("--fix-crc needs at least 3 bytes"));
            frame.resize(frame.size() - 2);
        }
        if (o_.appendCrc || o_.fixCrc)
            modbus::appendCrc(frame);
        const QByteArray sent(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
        const auto r = once([&] { return client_.sendRaw(sent); });
        if (!r)
            return kUsage;
        QJsonArray values;
        for (quint16 v : r->view.values)
            values.append(int(v));
        if (o_.json) {
            QJsonObject j = resultJson(*r);
            if (!values.isEmpty())
                j.insert("values", values);
            if (r->view.reportedAddress)
                j.insert("address", int(*r->view.reportedAddress));
            emitJson(j);
        } else {
            out_ << "sent:  " << hex(r->sent) << '\n'
                 << "reply: " << (r->received.isEmpty() ? tr("(none)") : hex(r->received)) << ' '
                 << verdictText(*r) << Qt::endl;
            if (!values.isEmpty()) {
                QStringList v;
                for (quint16 x : r->view.values)
                    v << QString::number(x);
                out_ << "registers: " << v.join(QLatin1Char(' ')) << Qt::endl;
            }
        }
        return explain(*r);
    }

    // --- scan --------------------------------------------------------------------------
    // The finder searches on the link as openLine() opened it; on a network gateway, which
    // has no line rate, in one pass.
    int scan() {
        if (const int e = openLine(); e != kDone)
            return e;
        const QString& port = port_;
        client::Finder finder(&client_);
        client::Finder::Options fo;
        fo.rates = o_.rates;
        fo.allRates = o_.allRates;
        fo.findAll = o_.findAll;
        fo.first = o_.from;
        fo.last = o_.to;
        if (o_.timeoutMs)
            fo.fixedTimeout = std::chrono::milliseconds(*o_.timeoutMs);
        QElapsedTimer sinceProgress;
        int lastRate = 0;
        QObject::connect(
            &finder, &client::Finder::progress, [&](const client::Finder::Progress& p) {
                if (p.rate == lastRate && sinceProgress.isValid() && sinceProgress.elapsed() < 500)
                    return;
                lastRate = p.rate;
                sinceProgress.start();
                err_ << tr("scan: %1, %2, %3 s, found %4")
                            .arg(rateText(p.rate))
                            .arg(p.address == 0 ? tr("address query")
                                                : tr("address %1").arg(p.address))
                            .arg(double(p.elapsedMs) / 1000.0, 0, 'f', 1)
                            .arg(p.found)
                     << Qt::endl;
            });
        QObject::connect(&finder, &client::Finder::found, [&](const client::Finder::Found& f) {
            if (o_.json) {
                QJsonObject j{{"found", true},
                              {"port", port},
                              {"rate", f.rate},
                              {"address", f.address},
                              {"by", f.byQuery ? "query" : "read"},
                              {"verdict", f.word},
                              {"elapsed_ms", f.elapsedMs}};
                for (const auto& reading : f.readings)
                    j.insert(reading.name, reading.value);
                emitJson(j);
                return;
            }
            QStringList values;
            for (const auto& reading : f.readings)
                values << reading.name + QLatin1Char('=') + reading.text;
            out_ << tr("found: %1, address %2 (%3)")
                        .arg(rateText(f.rate))
                        .arg(f.address)
                        .arg(f.byQuery ? tr("address query") : tr("read"))
                 << (values.isEmpty() ? QString() : QStringLiteral(": ") + values.join(u' '))
                 << Qt::endl;
        });
        QObject::connect(&finder, &client::Finder::somethingThere,
                         [&](const client::Finder::Activity& a) {
                             if (o_.json) {
                                 emitJson({{"found", false},
                                           {"port", port},
                                           {"rate", a.rate},
                                           {"bytes", hex(a.bytes)},
                                           {"verdict", a.word}});
                                 return;
                             }
                             out_ << tr("something at %1: %2 (%3) but no valid answer: a "
                                        "device may be there with other line settings")
                                         .arg(rateText(a.rate))
                                         .arg(hex(a.bytes), a.word)
                                  << Qt::endl;
                         });
        QEventLoop loop;
        QObject::connect(&finder, &client::Finder::finished, &loop, &QEventLoop::quit);
        Interrupt interrupt;
        QObject::connect(&interrupt, &Interrupt::raised, &finder, &client::Finder::cancel);
        QElapsedTimer clock;
        clock.start();
        if (!finder.start(fo))
            return fail(kPortError, finder.errorString());
        loop.exec();
        if (!finder.errorString().isEmpty())
            return fail(kPortError, finder.errorString());
        const qsizetype found = finder.results().size();
        err_ << tr("scan: %1 found in %2 s")
                    .arg(found)
                    .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
             << Qt::endl;
        if (found > 0)
            return kDone;
        if (!finder.activity().isEmpty())
            return fail(kBadReply, tr("no sensor answered, but bytes came: check parity and "
                                      "stop bits, or try --all-rates"));
        return fail(kNoReply, tr("no sensor answered: check wiring and power, or try "
                                 "--all-rates"));
    }

    Options o_;
    QTextStream& out_;
    QTextStream& err_;
    SensorClient client_;
    QString port_;
    int baud_ = 0;
};

} // namespace

int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    const Parsed p = parseArguments(args);
    if (!p.error.isEmpty()) {
        err << "phcom-cli: " << p.error << Qt::endl;
        return kUsage;
    }
    if (p.options.version) {
        out << "phcom-cli " << PHCOM_VERSION << Qt::endl;
        return kDone;
    }
    if (p.options.help) {
        out << helpText(p.options.command) << Qt::flush;
        return kDone;
    }
    Runner runner(p.options, out, err);
    return runner.exec();
}

} // namespace phcom::cli
