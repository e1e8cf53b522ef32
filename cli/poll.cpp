// phcom-cli poll: the measurement read again and again, of one address or several in turn,
// recorded into CSV and published to an MQTT broker when asked.

#include "cli/commands.h"
#include "cli/context.h"
#include "cli/interrupt.h"
#include "cli/mqtthook.h"
#include "cli/pollsummary.h"
#include "modbus/wiretime.h"
#include "platform/safefile.h"
#include "recording/csvrecord.h"
#include "session/session.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace phcom::cli {

using client::Result;
using client::SensorClient;

namespace {

// Why `path` cannot take a record, as the system says it; empty when it may.
QString recordProblem(const QString& path) {
    const QFileInfo fi(path);
    // A link planted where the record goes would have the rows written wherever it points
    // (a dangling one would make its target): refused, as the tool's own folders are.
    if (fi.isSymLink())
        return tr("%1 is %2 (it points to %3); give the file itself")
            .arg(path, files::problemTextEnglish(files::Symlink), fi.symLinkTarget());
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

// Why recording into --csv failed, in English (the writer's own text is the window's).
QString csvProblem(const recording::CsvRecorder& csv) {
    return csv.errorNumber() != 0 ? files::problemTextEnglish(csv.errorNumber())
                                  : csv.errorString();
}

// The exit code of a poll by its summaries: 4 while the line is gone; 0 when every
// address answered; else the worst of the others (3 before 2), with a line naming them.
int pollOutcome(Context& cx, const QMap<int, PollSummary>& summaries) {
    if (summaries.first().lineGone()) { // said on stderr when it went
        cx.setError(tr("%1 was gone when the poll ended").arg(cx.port));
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
    return cx.fail(worst, tr("no valid answer from address %1 in %2 polls")
                              .arg(silent.join(u", "))
                              .arg(summaries.first().sent() + summaries.first().missedPolls()));
}

} // namespace

int runPoll(Context& cx) {
    // The session decodes each reply once and keeps the trend the settled flags come from;
    // it writes the record, and builds the lines the broker gets.
    session::Session sensorSession(cx.client, QStringLiteral(PHCOM_VERSION));
    sensorSession.setTarget(cx.port, cx.baud);
    ReplyRecording& record = sensorSession.recording();
    if (!cx.o.csv.isEmpty()) {
        if (const QString problem = recordProblem(cx.o.csv); !problem.isEmpty())
            return cx.fail(kUsage, tr("cannot record into %1: %2").arg(cx.o.csv, problem));
        QString ignored; // the window's words; the system's cause is given below
        if (!record.start(cx.o.csv, {}, &ignored))
            return cx.fail(
                kUsage,
                tr("cannot record into %1: %2").arg(cx.o.csv, csvProblem(record.recorder())));
    }
    // Several sensors on one line are polled in turn: each poll is a round of one request
    // to each address, the next going out as soon as the last is judged.
    const QList<int> addresses =
        cx.o.addresses.isEmpty() ? QList<int>{cx.o.address} : cx.o.addresses;
    const bool several = addresses.size() > 1;
    MqttHook mqtt; // started below, once the poll can be stopped
    const int interval = cx.o.fast ? 0 : cx.o.intervalMs.value_or(1000);
    const qint64 gapMs =
        std::chrono::ceil<std::chrono::milliseconds>(modbus::frameSilence(cx.baud)).count();
    cx.client.setReconnect(cx.o.reconnect);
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
    qint64 shiftMs = 0; // how far the pace has moved on after polls that ran late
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
    // been silent for the 3.5 characters that end a frame, and the pace from then on. While the
    // line is gone they fall due at the same pace (back to back: as often as the port is looked
    // for).
    const auto planNext = [&] {
        if (cx.o.count && due >= *cx.o.count) {
            stop();
            return;
        }
        if (cx.o.fast && !cx.client.isOpen()) {
            next.start(SensorClient::kReconnectPollMs);
            return;
        }
        // One that ran late is followed by the next as soon as the line allows, and the pace
        // goes on from there: overdue polls are not sent back to back to catch up.
        const qint64 wait = due * interval + shiftMs - clock.elapsed();
        if (wait < gapMs)
            shiftMs += gapMs - wait;
        next.start(int(std::max<qint64>(gapMs, wait)));
    };
    const auto ask = [&] {
        if (stopping)
            return;
        if (!cx.client.readMeasurement(addresses[turn], cx.o.start, cx.o.registers)) {
            code = cx.fail(kUsage, cx.client.errorString());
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
        if (!cx.client.isOpen()) {
            forEach([](PollSummary& summary) { summary.missed(); });
            planNext();
            return;
        }
        ask();
    };
    // One line on stderr; with --json one object on stdout as well.
    const auto report = [&](const QString& line, QJsonObject j) {
        cx.err << "phcom-cli: " << timeOfDay() << ' ' << line << Qt::endl;
        if (!cx.o.json)
            return;
        j.insert("time", utcNow());
        j.insert("port", cx.port);
        cx.emitJson(j);
    };
    QObject::connect(&next, &QTimer::timeout, send);
    QObject::connect(&nextInTurn, &QTimer::timeout, ask);
    QObject::connect(
        &sensorSession, &session::Session::judged, &loop, [&](const session::Event& e) {
            const Result& r = e.result;
            if (r.cancelled) { // by Ctrl-C: the request went out and counts
                if (cx.interrupted)
                    summaries[r.request[0]].add(r);
                return;
            }
            summaries[r.request[0]].add(r);
            if (mqtt.active())
                mqtt.reading(sensorSession.rowOf(e));
            if (cx.o.json) {
                QJsonObject j = cx.readingsJson(r);
                j.insert("time", utcNow());
                cx.emitJson(j);
            } else {
                const QString values =
                    r.usable() ? cx.readingsText(r) + QLatin1Char(' ') : QString();
                cx.out << timeOfDay() << ' '
                       << (several ? tr("address %1: ").arg(r.request[0]) : QString()) << values
                       << cx.verdictText(r) << Qt::endl;
            }
            if (!cx.o.csv.isEmpty() && !record.recording()) {
                code = cx.fail(kUsage, tr("recording into %1 stopped: %2")
                                           .arg(cx.o.csv, csvProblem(record.recorder())));
                stop();
                return;
            }
            if (r.portError && cx.client.isOpen()) { // the line is there, but took no request
                code = cx.fail(kPortError, r.error);
                stop();
                return;
            }
            if (r.portError && !cx.o.reconnect) { // cut short by the loss, reported already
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
    QObject::connect(&cx.client, &SensorClient::lost, &loop, [&](const QString& cause) {
        forEach([](PollSummary& summary) { summary.lineLost(); });
        if (mqtt.active())
            mqtt.lineLost();
        report(tr("%1 went away (%2)").arg(cx.port, cause) +
                   (cx.o.reconnect ? tr(": polling again when it comes back")
                                   : tr(": check the cable and the adapter")),
               {{"event", "lost"}, {"cause", cause}, {"device", cx.client.linkStatus().target}});
        // Without reconnection the poll ends here, once the request the loss cut short
        // (if any) has been counted.
        if (!cx.o.reconnect && !cx.client.busy())
            stop();
    });
    QObject::connect(&cx.client, &SensorClient::reopened, &loop, [&] {
        PollSummary::Outage o;
        forEach([&](PollSummary& summary) { o = summary.lineBack(); });
        report(tr("%1 is back after %2 s (polls missed: %3), polling again")
                   .arg(cx.port)
                   .arg(double(o.goneMs) / 1000.0, 0, 'f', 1)
                   .arg(o.missed),
               {{"event", "reopened"}, {"gone_ms", o.goneMs}, {"missed", o.missed}});
    });
    QObject::connect(&cx.interrupt, &Interrupt::raised, &loop, stop);
    if (!cx.o.mqtt.isEmpty()) {
        const int e = mqtt.start(cx, addresses, [&] {
            code = kPortError;
            cx.client.cancel();
            stop();
        });
        if (e != kDone)
            return e;
    }
    clock.start();
    if (!cx.interrupted) { // Ctrl-C while the broker was waited for: nothing polled
        QTimer::singleShot(0, &loop, send);
        loop.exec();
    }
    cx.client.cancel();

    // The broker gets the summary of each address on that address's topic, with its counts.
    QMap<int, QJsonObject> mqttCounts;
    QStringList mqttText;
    if (mqtt.active()) {
        QMap<int, QJsonObject> perAddress;
        for (auto it = summaries.cbegin(); it != summaries.cend(); ++it)
            perAddress.insert(it.key(), it->json());
        mqttCounts = mqtt.finish(perAddress, &mqttText);
    }
    for (auto it = summaries.cbegin(); it != summaries.cend(); ++it) {
        QJsonObject summary = it->json();
        if (mqttCounts.contains(it.key()))
            summary.insert("mqtt", mqttCounts.value(it.key()));
        if (cx.o.json)
            cx.emitJson({{"address", it.key()}, {"summary", summary}});
        else
            cx.out << tr("--- %1, address %2: poll summary ---").arg(cx.where()).arg(it.key())
                   << '\n'
                   << it->text() << Qt::endl;
    }
    if (!mqttText.isEmpty() && !cx.o.json)
        cx.out << mqttText.join(u'\n') << Qt::endl;
    // Readings that never reached the broker fail the run, as a line that never answered does.
    if (code < 0 && mqtt.active() && mqtt.readings() > 0 && mqtt.delivered() == 0)
        code = cx.fail(kPortError, tr("none of the %1 readings reached the MQTT broker at %2")
                                       .arg(mqtt.readings())
                                       .arg(cx.o.mqtt));
    return code >= 0 ? code : pollOutcome(cx, summaries);
}

} // namespace phcom::cli
