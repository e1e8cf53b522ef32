// A session journal made hostile within the size limit (24 MB of it): what reading it costs is what
// the record keeps, not how many lines it has.

#include "commissioning/sessionjournal.h"
#include "tests/support/procstatus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace phcom::commissioning;

class TestHostileJournal : public QObject {
    Q_OBJECT
  private slots:
    void readCostsWhatTheRecordKeeps_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("skippedListed"); // line numbers the record lists as passed over
        // The row that parses every line first: memory a row has freed stays with the process,
        // so a later row shows less of its own.
        QTest::newRow("events of another kind")
            << QByteArray(R"({"event":"later","t":"2025-03-14T01:00:00.000Z"})"
                          "\n")
            << 0;
        QTest::newRow("empty objects") << QByteArray("{}\n") << 1000;
        QTest::newRow("lines that are not JSON") << QByteArray("x\n") << 1000;
    }
    void readCostsWhatTheRecordKeeps() {
        QFETCH(QByteArray, line);
        QFETCH(int, skippedListed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("session.jsonl"));
        const qint64 size = qint64(24) << 20;
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block = line.repeated(int((1 << 20) / line.size()));
            while (f.size() + block.size() <= size)
                QCOMPARE(f.write(block), block.size());
        }
        const qint64 lines = QFileInfo(path).size() / line.size();
        if (!phcom::test::resetPeakMemory())
            QSKIP("this kernel cannot reset the peak of resident memory");
        const qint64 before = phcom::test::statusKb("VmHWM");
        QElapsedTimer t;
        t.start();
        const JournalReading r = SessionJournal::read(path);
        const qint64 ms = t.elapsed();
        const qint64 grownKb = phcom::test::statusKb("VmHWM") - before;
        qInfo("%lld lines read in %lld ms, peak memory up %lld kB", lines, ms, grownKb);
        QCOMPARE(r.problem, 0);
        QVERIFY(r.record);
        QCOMPARE(qint64(r.lines), lines + 1); // the empty piece after the last newline
        const auto skipped = r.record->journal ? r.record->journal->skippedLines.size() : 0;
        QCOMPARE(skipped, qsizetype(skippedListed));
        // Nothing a line at a time: far less than the file, let alone its lines.
        if (phcom::test::kMemoryMeasured)
            QVERIFY2(grownKb < 16 * 1024, qPrintable(QString::number(grownKb)));
    }
};

QTEST_GUILESS_MAIN(TestHostileJournal)
#include "tst_hostilejournal.moc"
