#include "cli/app.h"

#include "analysis/stability.h"
#include "cli/interrupt.h"
#include "cli/mqtthook.h"
#include "cli/options.h"
#include "cli/pollsummary.h"
#include "client/finder.h"
#include "client/sensorclient.h"
#include "modbus/crc16.h"
#include "modbus/hextext.h"
#include "modbus/wiretime.h"
#include "recording/csvrecord.h"
#include "recording/safefile.h"
#include "sensor/calibration.h"
#include "sensor/numeric.h"
#include "sensor/sensormap.h"
#include "transport/commset.h"
#include "transport/portmap.h"
#include "transport/serialtransport.h"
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
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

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

// Whether `device` is a serial device (a terminal): not a plain file, a folder, or another
// kind of device such as /dev/null. On Linux a character device of the tty class, or a
// pseudo-terminal's far side.
bool isSerialDevice(const QString& device) {
#ifdef Q_OS_LINUX
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const QFileInfo subsystem(QStringLiteral("/sys/dev/char/%1:%2/subsystem")
                                  .arg(major(st.st_rdev))
                                  .arg(minor(st.st_rdev)));
    if (subsystem.exists())
        return QFileInfo(subsystem.symLinkTarget()).fileName() == QLatin1String("tty");
    constexpr unsigned kPtySlaveFirst = 136, kPtySlaveLast = 143; // Unix98 pty slaves
    return major(st.st_rdev) >= kPtySlaveFirst && major(st.st_rdev) <= kPtySlaveLast;
#else
    return QFileInfo::exists(device);
#endif
}

class Runner {
  public:
    Runner(Options o, QTextStream& out, QTextStream& err)
        : o_(std::move(o)), out_(out), err_(err) {}

    // Runs the command; with --json its result, or its failure with "error" and "exit", is
    // one object on stdout.
    int exec() {
        const int code = dispatch();
        if (!o_.json)
            return code;
        if (code == kDone) {
            if (held_)
                emitJson(*held_);
            return code;
        }
        QJsonObject j = held_.value_or(QJsonObject{});
        j.insert("error", error_);
        j.insert("exit", code);
        emitJson(j);
        return code;
    }

  private:
    int dispatch() {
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

    // One line on stderr, prefixed with the program's name; the first is the "error" of
    // --json.
    int fail(int code, const QString& message) {
        err_ << "phcom-cli: " << message << Qt::endl;
        if (error_.isEmpty())
            error_ = message;
        return code;
    }

    // The one object a command ends with under --json (its failure added by exec()).
    void hold(const QJsonObject& o) {
        if (o_.json)
            held_ = o;
    }

    void emitJson(const QJsonObject& o) {
        out_ << QJsonDocument(o).toJson(QJsonDocument::Compact) << Qt::endl;
    }

    // The port and rate: from the options, else from comm.set as the window saved them. A
    // damaged comm.set that would be needed is reported, never guessed around.
    bool lineSettings(QString& port, int& baud) {
        const QString path = CommSet::readPath();
        const CommSet::Contents saved = path.isEmpty() ? CommSet::Contents{} : CommSet::read(path);
        const bool ok = saved.status == CommSet::Status::Ok;
        const bool needed = !o_.port || !o_.baud;
        if (needed && saved.status == CommSet::Status::Unusable) {
            fail(kUsage, tr("the saved settings %1 are damaged: %2; give --port and --baud, or "
                            "save the port again in the window (or remove the file)")
                             .arg(path, CommSet::damageTextEnglish(saved)));
            return false;
        }
        if (o_.port)
            port = *o_.port;
        else if (ok)
            port = QStringLiteral("COM%1").arg(saved.port);
        else {
            fail(kUsage, tr("no --port given and none saved in %1: give --port COMn or a "
                            "device (see 'phcom-cli ports')")
                             .arg(path.isEmpty() ? QStringLiteral("comm.set") : path));
            return false;
        }
        if (!o_.baud && ok && saved.rate == 0)
            err_ << "phcom-cli: "
                 << tr("the saved rate in %1 is 0, which stands for 9600 baud").arg(path)
                 << Qt::endl;
        baud = o_.baud ? *o_.baud : ok && saved.rate > 0 ? saved.rate : 9600;
        return true;
    }

    void trace(bool sent, const QByteArray& bytes) {
        err_ << timeOfDay() << (sent ? " TX " : " RX ") << hex(bytes) << Qt::endl;
    }

    // The port, and its line rate (and parity and stop bits other than 8N1) when it has one,
    // for messages.
    QString where() const {
        return baud_ > 0 ? tr("%1 at %2").arg(port_, rateText(baud_, o_.parity, o_.stopBits))
                         : port_;
    }
    // A rate the finder tried, or the port when it has none (a network gateway).
    QString rateText(int rate, QChar parity = u'N', int stopBits = 1) const {
        if (rate <= 0)
            return port_;
        const QString framing = framingText(parity, stopBits);
        return framing == QLatin1String("8N1") ? tr("%1 baud").arg(rate)
                                               : tr("%1 baud %2").arg(rate).arg(framing);
    }
    QString rateText(const LineSettings& line) const {
        return rateText(line.rate, line.parity, stopBitsOf(line));
    }
    static int stopBitsOf(const LineSettings& line) {
        return line.stopBits == LineSettings::StopBits::Two ? 2 : 1;
    }
    static QString framingOf(const LineSettings& line) {
        return framingText(line.parity, stopBitsOf(line));
    }
    // `line` with the parity and stop bits given (8 data bits).
    static LineSettings framed(LineSettings line, QChar parity, int stopBits) {
        line.parity = parity;
        line.dataBits = 8;
        line.stopBits = stopBits == 2 ? LineSettings::StopBits::Two : LineSettings::StopBits::One;
        return line;
    }

    // Why COMn cannot stand for a device: PHCOM_PORTS set to something that is not a folder.
    static QString portsFolderProblem() {
        const QString dir = qEnvironmentVariable("PHCOM_PORTS");
        if (dir.isEmpty() || QFileInfo(dir).isDir())
            return {};
        return tr("PHCOM_PORTS is set to %1, which is not a folder: no COMn stands for a "
                  "device; make the folder or unset PHCOM_PORTS")
            .arg(dir);
    }

    int openLine() {
        if (!lineSettings(port_, baud_))
            return kUsage;
        if (isNetworkTarget(port_) && o_.lineGiven)
            return fail(kUsage, tr("--parity and --stop-bits set a serial line, not a network "
                                   "gateway (set them on the gateway)"));
        if (port_.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            if (const QString problem = portsFolderProblem(); !problem.isEmpty())
                return fail(kUsage, problem);
        if (!client_.open(port_, baud_))
            return fail(kPortError,
                        client_.errorString() +
                            (isNetworkTarget(port_)
                                 ? tr(": check the gateway's address and port, and that it is on")
                                 : tr(": check the port with 'phcom-cli ports' and that no other "
                                      "program holds it")));
        baud_ = client_.baud(); // 0 on a network gateway
        if (SerialTransport* serial = client_.serial(); serial && o_.lineGiven) {
            const LineSettings line = framed(serial->settings(), o_.parity, o_.stopBits);
            const bool pty = QFileInfo(client_.devicePath())
                                 .canonicalFilePath()
                                 .startsWith(QLatin1String("/dev/pts/"));
            if (!serial->setSettings(line))
                return fail(kPortError,
                            tr("%1 does not take %2").arg(client_.devicePath(), line.text()) +
                                (pty && line.parity != u'N'
                                     ? tr(" (a pseudo-terminal takes no parity)")
                                     : QString()));
        }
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
            return fail(code, tr("the sensor answered exception %1 (%2): %3")
                                  .arg(r.view.exceptionCode, 2, 16, QLatin1Char('0'))
                                  .arg(QString::fromLatin1(name.data(), qsizetype(name.size())))
                                  .arg(exceptionGloss(r.view.exceptionCode)));
        }
        return fail(code, tr("bad reply (%1) on %2: %3; check for noise or a second device on "
                             "the line")
                                  .arg(r.word(), where, hex(r.received)) +
                              (o_.retries == 0 ? tr(", or try --retries") : QString()));
    }

    // What an exception code says the sensor made of the request.
    static QString exceptionGloss(int code) {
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
            const bool there = PortMap::describe(n).present;
            const bool present = there && isSerialDevice(real.isEmpty() ? device : real);
            const QString name = usb.value(real);
            const PortMap::Access access =
                present ? PortMap::access(real.isEmpty() ? device : real) : PortMap::Access{};
            if (o_.json) {
                QJsonObject j{{"port", QStringLiteral("COM%1").arg(n)},
                              {"device", device},
                              {"present", present},
                              {"access", access.allowed}};
                if (there && !present)
                    j.insert("serial", false);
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
            line += present ? tr("  present")
                    : there ? tr("  not a serial device")
                            : tr("  absent");
            if (!name.isEmpty())
                line += QStringLiteral("  ") + name;
            if (!access.allowed)
                line += accessHint(access);
            out_ << line << Qt::endl;
        }
        if (const QString problem = portsFolderProblem(); !problem.isEmpty())
            return fail(kUsage, problem);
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
        hold(readingsJson(*r));
        if (!o_.json && r->usable())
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
            row.responseMs = recording::responseMsOf(*t);
        row.raw = r.received;
        return row;
    }

    // Why `path` cannot take a record, as the system says it; empty when it may.
    static QString recordProblem(const QString& path) {
        const QFileInfo fi(path);
        if (fi.isDir())
            return tr("%1 is a folder: --csv takes a file name, such as %2")
                .arg(path, QDir(path).filePath(QStringLiteral("poll.csv")));
        if (!fi.exists() && !fi.absoluteDir().exists())
            return tr("the folder %1 does not exist").arg(fi.absolutePath());
        if (fi.exists() && fi.size() > 0) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return tr("%1 cannot be read (%2): an existing record is read before it is "
                          "appended to")
                    .arg(path, f.errorString());
        }
        return {};
    }

    // The settled flags of a CSV row, by the window's stability rules: each channel's verdict
    // over its trailing window at `seconds` (since the poll began), none without enough data.
    struct Settled {
        analysis::StabilityTracker ph{analysis::kPhStability};
        analysis::StabilityTracker mv{analysis::kMvStability};

        void flag(recording::RecordRow& row, double seconds) {
            if (row.ph && row.mv) {
                ph.add(seconds, *row.ph);
                mv.add(seconds, *row.mv);
            }
            const auto verdict = [seconds](const analysis::StabilityTracker& t) {
                const analysis::Verdict v = t.at(seconds).verdict;
                return v == analysis::Verdict::NotEnoughData
                           ? std::nullopt
                           : std::optional(v == analysis::Verdict::Settled);
            };
            row.phSettled = verdict(ph);
            row.mvSettled = verdict(mv);
        }
    };

    // Why recording into --csv failed, in English (the writer's own text is the window's).
    QString csvProblem(const recording::CsvRecorder& csv) const {
        return csv.errorNumber() != 0 ? files::problemTextEnglish(csv.errorNumber())
                                      : csv.errorString();
    }

    int poll() {
        std::optional<recording::CsvRecorder> csv;
        if (!o_.csv.isEmpty()) {
            if (const QString problem = recordProblem(o_.csv); !problem.isEmpty())
                return fail(kUsage, tr("cannot record into %1: %2").arg(o_.csv, problem));
            csv.emplace(QStringLiteral(PHCOM_VERSION));
            if (!csv->open(o_.csv))
                return fail(kUsage, tr("cannot record into %1: %2").arg(o_.csv, csvProblem(*csv)));
        }
        // Several sensors on one line are polled in turn: each poll is a round of one request
        // to each address, the next going out as soon as the last is judged.
        const QList<int> addresses = o_.addresses.isEmpty() ? QList<int>{o_.address} : o_.addresses;
        const bool several = addresses.size() > 1;
        Settled settled;
        MqttHook mqtt; // started below, once the poll can be stopped
        const int interval = o_.fast ? 0 : o_.intervalMs.value_or(1000);
        const qint64 gapMs =
            std::chrono::ceil<std::chrono::milliseconds>(modbus::frameSilence(baud_)).count();
        client_.setReconnect(o_.reconnect);
        QMap<int, PollSummary> summaries;
        for (int a : addresses)
            summaries[a];
        const auto forEach = [&](auto f) {
            for (PollSummary& summary : summaries)
                f(summary);
        };
        QEventLoop loop;
        QTimer next;
        next.setSingleShot(true);
        next.setTimerType(Qt::PreciseTimer);
        QTimer nextInTurn; // the next address of a round
        nextInTurn.setSingleShot(true);
        QElapsedTimer clock;
        qint64 due = 0;     // polls that fell due, sent or missed
        qsizetype turn = 0; // the address of the round asked now
        bool stopping = false;
        int code = -1;

        const auto stop = [&] {
            stopping = true;
            next.stop();
            nextInTurn.stop();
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
        const auto ask = [&] {
            if (stopping)
                return;
            if (!client_.readMeasurement(addresses[turn], o_.start, o_.registers)) {
                code = fail(kUsage, client_.errorString());
                stop();
            }
        };
        const auto send = [&] {
            if (stopping)
                return;
            ++due;
            turn = 0;
            // A port closed under the poll has gone away (its report may still be on its
            // way through the event loop): nothing goes out.
            if (!client_.isOpen()) {
                forEach([](PollSummary& summary) { summary.missed(); });
                planNext();
                return;
            }
            ask();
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
        QObject::connect(&nextInTurn, &QTimer::timeout, ask);
        QObject::connect(&client_, &SensorClient::finished, &loop, [&](const Result& r) {
            if (r.cancelled)
                return;
            summaries[r.request[0]].add(r);
            if (mqtt.active())
                mqtt.reading(recordOf(r));
            if (o_.json) {
                QJsonObject j = readingsJson(r);
                j.insert("time", utcNow());
                emitJson(j);
            } else {
                const QString values = r.usable() ? readingsText(r) + QLatin1Char(' ') : QString();
                out_ << timeOfDay() << ' '
                     << (several ? tr("address %1: ").arg(r.request[0]) : QString()) << values
                     << verdictText(r) << Qt::endl;
            }
            recording::RecordRow row;
            if (csv && csv->isOpen()) {
                row = recordOf(r);
                settled.flag(row, double(clock.elapsed()) / 1000.0);
            }
            if (csv && csv->isOpen() && !csv->append(row)) {
                code =
                    fail(kUsage, tr("recording into %1 stopped: %2").arg(o_.csv, csvProblem(*csv)));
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
            if (r.portError) // the rest of the round had no line to go out on
                while (++turn < addresses.size())
                    summaries[addresses[turn]].missed();
            else if (++turn < addresses.size()) {
                nextInTurn.start(int(gapMs));
                return;
            }
            planNext();
        });
        QObject::connect(&client_, &SensorClient::lost, &loop, [&](const QString& cause) {
            forEach([](PollSummary& summary) { summary.lineLost(); });
            if (mqtt.active())
                mqtt.lineLost();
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
            PollSummary::Outage o;
            forEach([&](PollSummary& summary) { o = summary.lineBack(); });
            report(tr("%1 is back after %2 s (polls missed: %3), polling again")
                       .arg(port_)
                       .arg(double(o.goneMs) / 1000.0, 0, 'f', 1)
                       .arg(o.missed),
                   {{"event", "reopened"}, {"gone_ms", o.goneMs}, {"missed", o.missed}});
        });
        if (!o_.mqtt.isEmpty()) {
            const int e = mqtt.start(o_, port_, err_, [&] {
                code = kPortError;
                client_.cancel();
                stop();
            });
            if (e != kDone)
                return e;
        }
        Interrupt interrupt;
        QObject::connect(&interrupt, &Interrupt::raised, &loop, [&] {
            client_.cancel();
            stop();
        });
        clock.start();
        QTimer::singleShot(0, &loop, send);
        loop.exec();
        client_.cancel();

        // The broker gets the summary (of each address, with several) and its own counts.
        QJsonObject mqttCounts;
        QString mqttText;
        if (mqtt.active()) {
            QJsonObject perAddress;
            for (auto it = summaries.cbegin(); it != summaries.cend(); ++it)
                perAddress.insert(QString::number(it.key()), it->json());
            mqttCounts = mqtt.finish(summaries.size() == 1 ? summaries.first().json() : perAddress,
                                     &mqttText);
        }
        for (auto it = summaries.cbegin(); it != summaries.cend(); ++it) {
            QJsonObject summary = it->json();
            if (!mqttCounts.isEmpty() && summaries.size() == 1)
                summary.insert("mqtt", mqttCounts);
            if (o_.json)
                emitJson({{"address", it.key()}, {"summary", summary}});
            else
                out_ << tr("--- %1, address %2: poll summary ---").arg(where()).arg(it.key())
                     << '\n'
                     << it->text() << Qt::endl;
        }
        if (!mqttCounts.isEmpty() && summaries.size() > 1 && o_.json)
            emitJson({{"mqtt", mqttCounts}});
        if (!mqttText.isEmpty() && !o_.json)
            out_ << mqttText << Qt::endl;
        return code >= 0 ? code : pollOutcome(summaries);
    }

    // The exit code of a poll by its summaries: 4 while the line is gone; 0 when every
    // address answered; else the worst of the others (3 before 2), with a line naming them.
    int pollOutcome(const QMap<int, PollSummary>& summaries) {
        if (summaries.first().lineGone()) { // said on stderr when it went
            error_ = tr("%1 was gone when the poll ended").arg(port_);
            return kPortError;
        }
        int worst = kDone;
        QStringList silent;
        for (auto it = summaries.cbegin(); it != summaries.cend(); ++it) {
            const int code = it->exitCode();
            if (code == kDone)
                continue;
            worst = std::max(worst, code);
            silent << (code == kBadReply ? tr("%1 (bad replies only)") : tr("%1 (no reply)"))
                          .arg(it.key());
        }
        if (worst == kDone)
            return kDone;
        return fail(worst, tr("no valid answer from address %1 in %2 polls")
                               .arg(silent.join(u", "))
                               .arg(summaries.first().sent() + summaries.first().missedPolls()));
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
            if (const int e = checkEntry(row, name, o_.args.value(2), *value); e != kDone)
                return e;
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
            hold(j);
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

    // A value for `row` as entered (`text`): refused when it stands for no register of the
    // row; outside the printed range, or a neutral offset to be rounded, only with --force
    // (the window's confirmation), and then with a warning.
    int checkEntry(int row, const QString& name, const QString& text, double value) {
        const bool scaled = calibration::isScaled(row);
        const int decimals = scaled ? calibration::kDecimals : 0;
        const auto reg = calibration::exactRegisterValue(row, value);
        if (!reg) {
            const calibration::Range fits = calibration::registerRange(row);
            return fail(kUsage,
                        (scaled && value < 0 ? tr("%1 is negative: a coefficient is never negative")
                                             : tr("%1 does not fit the register of %2"))
                                .arg(text, name) +
                            tr(" (%1 takes %2 to %3)")
                                .arg(name)
                                .arg(fits.low, 0, 'f', decimals)
                                .arg(fits.high, 0, 'f', decimals));
        }
        QStringList doubts;
        const calibration::Range printed = calibration::printedRange(row);
        if (!printed.contains(value))
            doubts << tr("%1 lies outside the range %2-%3 printed for %4")
                          .arg(text)
                          .arg(printed.low, 0, 'f', decimals)
                          .arg(printed.high, 0, 'f', decimals)
                          .arg(name);
        if (!scaled && value != numeric::intPart(value))
            doubts << tr("%1 takes whole numbers: %2 would be written as %3")
                          .arg(name, text)
                          .arg(*reg);
        else if (!scaled && value < 0)
            doubts << tr("%1 would be written as %2 (its two's complement)").arg(text).arg(*reg);
        if (doubts.isEmpty())
            return kDone;
        if (!o_.force)
            return fail(kUsage, doubts.join(QStringLiteral("; ")) +
                                    tr(": not written (give --force to write it all the same)"));
        err_ << "phcom-cli: " << tr("warning: ") << doubts.join(QStringLiteral("; ")) << Qt::endl;
        return kDone;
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
            hold(j);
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
            hold(j);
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
        const QString text = o_.args.join(QLatin1Char(' '));
        // Bytes are two digits each, so that a digit left out is not sent as a byte of its
        // own ("00 0" is no 00 00); one run without spaces is read two digits at a time.
        const QStringList tokens =
            text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (tokens.size() > 1)
            for (const QString& token : tokens)
                if (token.size() != 2)
                    return fail(kUsage, tr("'%1' in '%2' is not a byte: write each byte as two hex "
                                           "digits (01 03 00 00 00 01), or all of them in one run "
                                           "(010300000001)")
                                            .arg(token, text));
        const auto bytes = modbus::parseHex(text.toStdString());
        if (!bytes || bytes->empty())
            return fail(kUsage, tr("'%1' is not a frame in hex (two digits a byte)").arg(text));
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
            hold(j);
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
        if (o_.allFramings)
            fo.lines = {framed({}, u'N', 1), framed({}, u'E', 1), framed({}, u'N', 2)};
        else if (o_.lineGiven)
            fo.lines = {framed({}, o_.parity, o_.stopBits)};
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
                QJsonObject j{{"found", true},        {"port", port},
                              {"rate", f.rate},       {"framing", framingOf(f.line)},
                              {"address", f.address}, {"by", f.byQuery ? "query" : "read"},
                              {"verdict", f.word},    {"elapsed_ms", f.elapsedMs}};
                for (const auto& reading : f.readings)
                    j.insert(reading.name, reading.value);
                emitJson(j);
                return;
            }
            QStringList values;
            for (const auto& reading : f.readings)
                values << reading.name + QLatin1Char('=') + reading.text;
            out_ << tr("found: %1, address %2 (%3)")
                        .arg(rateText(f.line))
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
                                           {"framing", framingOf(a.line)},
                                           {"bytes", hex(a.bytes)},
                                           {"verdict", a.word}});
                                 return;
                             }
                             out_ << tr("something at %1: %2 (%3) but no valid answer: a "
                                        "device may be there with other line settings")
                                         .arg(rateText(a.line))
                                         .arg(hex(a.bytes), a.word)
                                  << Qt::endl;
                         });
        QObject::connect(&finder, &client::Finder::severalAnswered,
                         [&](int rate, const QList<int>& addresses) {
                             QStringList list;
                             for (int a : addresses)
                                 list << QString::number(a);
                             if (o_.json) {
                                 emitJson({{"several", true},
                                           {"port", port},
                                           {"rate", rate},
                                           {"addresses", QJsonArray::fromStringList(list)}});
                                 return;
                             }
                             out_ << tr("more than one device answered the address query at "
                                        "%1 (addresses %2): the address query needs a single "
                                        "sensor on the line; %3")
                                         .arg(rateText(rate), list.join(u", "),
                                              o_.findAll ? tr("reading every address")
                                                         : tr("use --all to read every address"))
                                  << Qt::endl;
                         });
        QEventLoop loop;
        bool cancelled = false;
        QObject::connect(&finder, &client::Finder::finished, &loop, [&](bool c) {
            cancelled = c;
            loop.quit();
        });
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
        if (cancelled)
            return fail(kCancelled, tr("scan cancelled (found %1)").arg(found));
        if (found > 0)
            return kDone;
        const bool serial = client_.serial() != nullptr;
        const bool moreRates = serial && !o_.allRates && o_.rates.isEmpty();
        if (!finder.activity().isEmpty()) {
            QStringList tries;
            if (serial && !o_.allFramings && !o_.lineGiven)
                tries << QStringLiteral("--all-framings");
            if (moreRates)
                tries << QStringLiteral("--all-rates");
            return fail(
                kBadReply,
                tr("no sensor answered, but bytes came: a device may be there with "
                   "other line settings") +
                    (tries.isEmpty() ? QString() : tr(", try %1").arg(tries.join(u" or "))));
        }
        return fail(kNoReply, tr("no sensor answered: check wiring and power") +
                                  (moreRates ? tr(", or try --all-rates") : QString()));
    }

    Options o_;
    QTextStream& out_;
    QTextStream& err_;
    SensorClient client_;
    QString port_;
    int baud_ = 0;
    std::optional<QJsonObject> held_;
    QString error_; // the first failure said
};

} // namespace

int run(const QStringList& args, QTextStream& out, QTextStream& err) {
    if (args.value(0) == QLatin1String("records"))
        return runRecords(args.mid(1), out, err);
    const Parsed p = parseArguments(args);
    if (!p.error.isEmpty()) {
        err << "phcom-cli: " << p.error << Qt::endl;
        // --json asked for, though the words around it were not understood.
        if (args.mid(0, args.indexOf(QStringLiteral("--"))).contains(QStringLiteral("--json")))
            out << QJsonDocument(QJsonObject{{"error", p.error}, {"exit", kUsage}})
                       .toJson(QJsonDocument::Compact)
                << Qt::endl;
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
