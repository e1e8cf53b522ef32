// A session journal whose writer is killed (SIGKILL) again and again, at no particular moment
// of its batches: every journal left makes a record, of whole lines, holding everything that
// happened up to a second before the kill.

#include "commissioning/sessionjournal.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <map>

using namespace phcom::commissioning;

namespace {

// How long a journal line may wait before it is written.
constexpr qint64 kBatchMs = 1000;
// What a second's timer may come late by on a busy machine, beyond the writer's own reads.
constexpr qint64 kTimerSlackMs = 150;

} // namespace

class tst_journalcrash : public QObject {
    Q_OBJECT
  private slots:
    void killedWriterLosesAtMostTheLastSecond();
};

void tst_journalcrash::killedWriterLosesAtMostTheLastSecond() {
    QTemporaryDir folder;
    auto* random = QRandomGenerator::global();
    for (int run = 0; run < 8; ++run) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(PHCOM_JOURNAL_WRITER), {folder.path()});
        QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
        QVERIFY(writer.waitForReadyRead(10000));
        const QByteArray first = writer.readLine().trimmed();
        QVERIFY2(first.startsWith("journal "), first.constData());
        const QString path = QString::fromLocal8Bit(first.mid(8));

        // Read n taken at ms, as the writer tells them.
        std::map<int, qint64> taken;
        QByteArray rest;
        const auto collect = [&] {
            rest += writer.readAllStandardOutput();
            qsizetype end;
            while ((end = rest.indexOf('\n')) >= 0) {
                const QList<QByteArray> f = rest.left(end).trimmed().split(' ');
                rest.remove(0, end + 1);
                if (f.size() == 2)
                    taken[f[0].toInt()] = f[1].toLongLong();
            }
        };
        const int killAfterMs = 1200 + int(random->bounded(2300));
        QTRY_VERIFY_WITH_TIMEOUT(
            (collect(), !taken.empty() && taken.rbegin()->second >= killAfterMs),
            killAfterMs + 20000);
        QCOMPARE(::kill(pid_t(writer.processId()), SIGKILL), 0);
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        collect();

        const qint64 last = taken.rbegin()->second; // the kill came after this
        const JournalReading reading = SessionJournal::read(path);
        const QString where = QStringLiteral("run %1, killed after %2 ms").arg(run).arg(last);
        QVERIFY2(reading.record, qPrintable(where));
        const Record& r = *reading.record;
        QVERIFY2(r.startedAt.isValid(), qPrintable(where));
        QVERIFY2(r.journal && r.journal->endedEarly, qPrintable(where));
        QVERIFY2(r.journal->skippedLines.isEmpty(), qPrintable(where)); // no line torn
        QCOMPARE(r.port, QStringLiteral("COM1"));

        // Every read taken a second before the kill is counted; none is invented.
        int due = 0;
        for (const auto& [n, ms] : taken)
            if (ms <= last - kBatchMs - kTimerSlackMs)
                due = n;
        const qint64 counted = r.statistics ? r.statistics->requests : 0;
        QVERIFY2(counted >= due && counted <= taken.rbegin()->first,
                 qPrintable(QStringLiteral("%1: %2 reads counted, %3 due, %4 taken")
                                .arg(where)
                                .arg(counted)
                                .arg(due)
                                .arg(taken.rbegin()->first)));
        // A reading a second is journalled: the last one kept was taken at most two seconds
        // (its second's wait, then the wait of its batch) before the kill.
        if (last > 2 * kBatchMs + kTimerSlackMs) {
            QVERIFY2(!r.trend.empty(), qPrintable(where));
            const int n = int(std::lround(*r.trend.back().ph * 100));
            QVERIFY2(taken.count(n), qPrintable(where));
            QVERIFY2(taken.at(n) >= last - 2 * kBatchMs - kTimerSlackMs,
                     qPrintable(QStringLiteral("%1: last reading kept %2, taken at %3 ms")
                                    .arg(where)
                                    .arg(n)
                                    .arg(taken.at(n))));
        }
    }
}

QTEST_MAIN(tst_journalcrash)
#include "tst_journalcrash.moc"
