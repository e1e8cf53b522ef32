// The session's journal: what each judged result and each change of device leaves in it, what a
// write's reply counts as, lines written in batches, a journal that cannot be written, and the
// record saved whole or not at all.

#include "session/sessionrecorder.h"

#include "commissioning/recordhtml.h"
#include "modbus/hextext.h"
#include "tests/session/results.h"
#include "tests/support/readonly.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace phcom;
using namespace phcom::test;
using client::Operation;
using client::Result;
using commissioning::ReplyVerdict;

Q_DECLARE_METATYPE(ReplyVerdict)

namespace {

QByteArray hex(const char* text, bool seal = true) {
    return bytesOf(modbus::parseHex(text).value(), seal);
}

// What the window or another front end does to the session: opens a line, or has a result
// judged.
struct Act {
    QString target; // a line opened at `rate`, when not empty
    int rate = 0;
    Result result;
};

Act line(const char* target, int rate) {
    return {QLatin1String(target), rate, {}};
}
Act take(const Result& r) {
    return {{}, 0, r};
}
Act read(int address) {
    return take(reading(address, 7.0, 0));
}
// A calibration row written at `address` with `value`, answered by `reply` (hex, sealed).
Act write(int address, int row, int value, const char* reply) {
    return take(judged(Operation::WriteParameter,
                       modbus::writeRequest(quint8(address), quint16(0x0A04 + row), quint16(value)),
                       hex(reply), 0, row));
}
Act changeAddress(int from, int to, const char* reply) {
    return take(judged(Operation::ChangeAddress,
                       modbus::writeRequest(quint8(from), 0x0B00, quint16(to)), hex(reply), 0));
}

// The journal's events in a few words each; the session's start and end, the statistics and
// the readings left out.
QStringList eventsIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("cannot read %1").arg(path)};
    QStringList out;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QJsonObject e = QJsonDocument::fromJson(raw.trimmed()).object();
        const QString kind = e.value("event").toString();
        const auto n = [&e](const char* key) { return QString::number(e.value(key).toInt()); };
        if (kind == "port")
            out << QStringLiteral("port %1 %2 %3")
                       .arg(e.value("port").toString(), n("baudRate"),
                            e.value("framing").toString(QStringLiteral("-")));
        else if (kind == "address")
            out << QStringLiteral("address ") + n("address");
        else if (kind == "address-change")
            out << QStringLiteral("change %1>%2").arg(n("from"), n("to"));
        else if (kind == "parameter")
            out << QStringLiteral("row %1=%2").arg(n("row"), n("register"));
        else if (kind == "write") {
            const QJsonObject w = e.value("write").toObject();
            out << QStringLiteral("write %1=%2 %3")
                       .arg(w.value("parameter").toString(),
                            QString::number(w.value("register").toInt()),
                            w.value("reply").toString());
        }
    }
    return out;
}

// A small file system of its own, full but for `room` bytes; root only.
class FullDisk {
  public:
    explicit FullDisk(qint64 room) {
        const QByteArray where = QFile::encodeName(dir_.path());
        mounted_ = ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") == 0;
        QFile filler(dir_.filePath(QStringLiteral("filler")));
        if (!mounted_ || !filler.open(QIODevice::WriteOnly))
            return;
        QByteArray block(1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        // Room made again for what the test writes.
        filler.resize(qMax<qint64>(0, filler.size() - room));
    }
    ~FullDisk() {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool ok() const { return mounted_; }
    QString folder() const { return dir_.filePath(QStringLiteral("sessions")); }

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

} // namespace

Q_DECLARE_METATYPE(QList<Act>)

class tst_sessionrecorder : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { qRegisterMetaType<session::Event>(); }
    void journalled_data();
    void journalled();
    void linesWaitASecondAtMost();
    void journalThatCannotBeWritten_data();
    void journalThatCannotBeWritten();
    void writeVerdict_data();
    void writeVerdict();
    void recordSavedWholeOrNotAtAll();
};

// What the session's device and results leave in the journal: each line and rate the session
// is on, the address the sensor answered at and its confirmed changes, calibration rows read,
// every write with the verdict of its reply.
void tst_sessionrecorder::journalled_data() {
    QTest::addColumn<QList<Act>>("acts");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("the line and the address of the first sensor")
        << QList<Act>{line("COM4", 19200), read(1), read(1)}
        << QStringList{"port COM4 19200 8N1", "address 1"};
    QTest::newRow("another line, and a gateway: each change journalled")
        << QList<Act>{line("COM4", 19200),
                      read(1),
                      line("COM4", 9600),
                      read(1),
                      line("tcp://127.0.0.1:5020", 0),
                      read(7)}
        << QStringList{"port COM4 19200 8N1", "address 1", "port COM4 9600 8N1",
                       "port tcp://127.0.0.1:5020 0 -", "address 7"};
    QTest::newRow("a line opened with nothing read on it yet")
        << QList<Act>{line("COM1", 9600), line("COM2", 9600)}
        << QStringList{"port COM1 9600 8N1", "port COM2 9600 8N1"};
    QTest::newRow("a sensor that does not answer is no address")
        << QList<Act>{line("COM1", 9600), take(judged(Operation::ReadMeasurement,
                                                      modbus::readRequest(3, 3, 0, 3), {}, 0))}
        << QStringList{"port COM1 9600 8N1"};
    QTest::newRow("a confirmed address change, then reads at the new address")
        << QList<Act>{line("COM1", 9600), read(1), changeAddress(1, 5, "05 06 01 05"), read(5)}
        << QStringList{"port COM1 9600 8N1", "address 1", "write address=5 confirmed",
                       "change 1>5"};
    QTest::newRow("an address change answered from elsewhere changes nothing")
        << QList<Act>{line("COM1", 9600), read(1), changeAddress(1, 5, "07 06 01 07"), read(1)}
        << QStringList{"port COM1 9600 8N1", "address 1", "write address=5 wrong-address"};
    QTest::newRow("writes with their verdicts, a row read")
        << QList<Act>{line("COM1", 9600), write(1, 1, 3, "01 06 0A 05 00 03"),
                      write(1, 1, 3, "01 06 0A 05 00 02"), write(1, 0, 10250, "01 86 02"),
                      take(judged(Operation::ReadParameter, modbus::readRequest(1, 3, 0x0A04, 1),
                                  hex("01 03 02 28 0A"), 0, 0))}
        << QStringList{"port COM1 9600 8N1",
                       "write neutral-offset=3 confirmed",
                       "write neutral-offset=3 mismatch",
                       "write range-scaling=10250 exception",
                       "address 1",
                       "row 0=10250"};
}

void tst_sessionrecorder::journalled() {
    QFETCH(QList<Act>, acts);
    QFETCH(QStringList, events);
    QTemporaryDir dir;
    client::SensorClient link;
    session::Session session(link, QStringLiteral("test"));
    QString path;
    {
        SessionRecorder recorder(session, dir.path());
        path = recorder.journalPath();
        for (const Act& act : acts) {
            if (!act.target.isEmpty())
                session.setTarget(act.target, act.rate);
            else
                session.take(act.result);
        }
        QCOMPARE(recorder.statistics().requests,
                 qint64(std::count_if(acts.begin(), acts.end(),
                                      [](const Act& a) { return a.target.isEmpty(); })));
    }
    QCOMPARE(eventsIn(path), events);
    // The journal alone makes the record: ended, each line whole.
    QString error;
    const auto record = commissioning::recordFromJournal(path, &error);
    QVERIFY2(record, qPrintable(error));
    QVERIFY(record->endedAt.isValid());
    QVERIFY(!record->journal);
}

// Lines wait in memory for at most a second and then go out together; a record asked for
// writes what waits at once. Only the asker the recorder journals for is counted.
void tst_sessionrecorder::linesWaitASecondAtMost() {
    QTemporaryDir dir;
    client::SensorClient link;
    session::Session session(link, QStringLiteral("test"));
    SessionRecorder recorder(session, dir.path());
    int window = 0;
    recorder.journalOnly(&window);
    session.setTarget(QStringLiteral("COM1"), 9600);
    const auto journalled = [&] {
        const auto r = commissioning::SessionJournal::read(recorder.journalPath()).record;
        return r ? r->statistics.value_or(commissioning::LinkStatistics{}).requests : -1;
    };
    for (int i = 0; i < 20; ++i) {
        Result r = reading(1, 7.0, i * 50);
        r.owner = i % 2 ? &window : nullptr;
        session.take(r);
    }
    // Nothing of it in the file yet, not even the session's start.
    const auto early = commissioning::SessionJournal::read(recorder.journalPath());
    QVERIFY(early.record && !early.record->startedAt.isValid());
    QTRY_COMPARE_WITH_TIMEOUT(journalled(), qint64(10), 5000);
    const auto late = commissioning::SessionJournal::read(recorder.journalPath()).record;
    QCOMPARE(late->port, QStringLiteral("COM1"));
    QCOMPARE(late->trend.size(), std::size_t(1)); // a reading a second

    Result r = reading(1, 7.0, 2000);
    r.owner = &window;
    session.take(r);
    QCOMPARE(recorder.record().statistics->requests, qint64(11));
    QCOMPARE(journalled(), qint64(11));
}

// A journal that cannot be written, from the start (its folder read-only) or once the disk is
// full: the session goes on in memory, and journalFailed() says so once, with the cause.
void tst_sessionrecorder::journalThatCannotBeWritten_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("read-only folder") << false;
    QTest::newRow("full disk") << true;
}

void tst_sessionrecorder::journalThatCannotBeWritten() {
    QFETCH(bool, fullDisk);
    QTemporaryDir dir;
    std::unique_ptr<ReadOnly> readOnly;
    std::unique_ptr<FullDisk> disk;
    QString folder = dir.path();
    if (fullDisk) {
        disk = std::make_unique<FullDisk>(4096);
        if (!disk->ok())
            QSKIP("mounting a small file system needs root");
        folder = disk->folder();
    } else {
        readOnly = std::make_unique<ReadOnly>(folder);
        QVERIFY(readOnly->ok());
    }
    client::SensorClient link;
    session::Session session(link, QStringLiteral("test"));
    SessionRecorder recorder(session, folder);
    QSignalSpy failed(&recorder, &SessionRecorder::journalFailed);
    session.setTarget(QStringLiteral("COM1"), 9600);
    const auto journalled = [&] {
        return commissioning::SessionJournal::read(recorder.journalPath()).record;
    };
    if (fullDisk) // the first batch fits
        QTRY_VERIFY_WITH_TIMEOUT(journalled() && journalled()->startedAt.isValid(), 5000);
    const int writes = 120; // some 15 KB of lines, more than the disk has room for
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < writes / 2; ++i)
            session.take(write(1, 1, i, "01 06 0A 05 00 00").result);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
    }
    QTest::qWait(1500); // a second batch's time: still said once
    QCOMPARE(failed.count(), 1);
    const QString cause = failed.first().first().toString();
    QVERIFY2(cause.contains(fullDisk ? QStringLiteral("磁盘已满") : dir.path()), qPrintable(cause));
    QCOMPARE(recorder.journalError(), cause);
    // All of it in memory.
    const commissioning::Record r = recorder.record();
    QCOMPARE(r.writes.size(), std::size_t(writes));
    QCOMPARE(r.statistics->requests, qint64(writes));
    QCOMPARE(r.port, QStringLiteral("COM1"));
    if (fullDisk) { // what reached the disk is whole lines
        const auto kept = journalled();
        QVERIFY(kept && kept->startedAt.isValid() && kept->port == QStringLiteral("COM1"));
        QVERIFY(kept->writes.size() < std::size_t(writes));
        QVERIFY(kept->journal && kept->journal->skippedLines.isEmpty());
    }
}

void tst_sessionrecorder::writeVerdict_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<modbus::Request>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ReplyVerdict>("verdict");

    const auto offset3 = modbus::writeRequest(1, 0x0A05, 3);
    const auto toAddress5 = modbus::writeRequest(1, 0x0B00, 5);
    const Operation write = Operation::WriteParameter;
    const Operation address = Operation::ChangeAddress;
    QTest::newRow("echo") << write << offset3 << hex("01 06 0A 05 00 03")
                          << ReplyVerdict::Confirmed;
    QTest::newRow("echo after noise")
        << write << offset3 << hex("FF 00", false) + hex("01 06 0A 05 00 03")
        << ReplyVerdict::Confirmed;
    QTest::newRow("echo of another value")
        << write << offset3 << hex("01 06 0A 05 00 02") << ReplyVerdict::Mismatch;
    QTest::newRow("echo of another register")
        << write << offset3 << hex("01 06 0A 04 00 03") << ReplyVerdict::Mismatch;
    QTest::newRow("nothing") << write << offset3 << QByteArray() << ReplyVerdict::NoReply;
    QTest::newRow("cut short") << write << offset3 << hex("01 06 0A 05", false)
                               << ReplyVerdict::Incomplete;
    QTest::newRow("bad CRC") << write << offset3 << hex("01 06 0A 05 00 03 00 00", false)
                             << ReplyVerdict::BadCrc;
    QTest::newRow("exception") << write << offset3 << hex("01 86 02") << ReplyVerdict::Exception;
    QTest::newRow("another sensor")
        << write << offset3 << hex("02 06 0A 05 00 03") << ReplyVerdict::WrongAddress;
    QTest::newRow("address: short answer from the new address")
        << address << toAddress5 << hex("05 06 01 05") << ReplyVerdict::Confirmed;
    QTest::newRow("address: the usual echo")
        << address << toAddress5 << hex("01 06 0B 00 00 05") << ReplyVerdict::Confirmed;
    QTest::newRow("address: answer from yet another address")
        << address << toAddress5 << hex("07 06 01 07") << ReplyVerdict::WrongAddress;
    QTest::newRow("address: nothing")
        << address << toAddress5 << QByteArray() << ReplyVerdict::NoReply;
}

void tst_sessionrecorder::writeVerdict() {
    QFETCH(Operation, operation);
    QFETCH(modbus::Request, request);
    QFETCH(QByteArray, reply);
    QFETCH(ReplyVerdict, verdict);
    QCOMPARE(phcom::writeVerdict(judged(operation, request, reply, 0)), verdict);
    Result notSent = judged(operation, request, {}, 0);
    notSent.portError = true;
    QCOMPARE(phcom::writeVerdict(notSent), ReplyVerdict::NotSent);
}

// Room for the page but not for its data (a file size limit plays the full disk): neither
// file is left, and the reason is given; with room, both are there.
void tst_sessionrecorder::recordSavedWholeOrNotAtAll() {
    commissioning::Record record;
    record.startedAt = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    record.port = QStringLiteral("COM1");
    for (int i = 0; i < 3000; ++i) // the JSON carries every point, the page only a picture
        record.trend.push_back({record.startedAt.addSecs(i), 7.0 + i % 7 / 100.0, 500.0 - i % 5});
    const qint64 pageSize = commissioning::recordToHtml(record).toUtf8().size();
    const qint64 dataSize = commissioning::recordToJson(record).size();
    QVERIFY(pageSize * 2 < dataSize);

    QTemporaryDir dir;
    const QString html = dir.filePath(QStringLiteral("record.html"));
    QString json;
    QString error;
    rlimit before{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    limit.rlim_cur = rlim_t(pageSize + (dataSize - pageSize) / 2);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const bool written = writeRecord(record, html, &json, &error);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, oldHandler);
    QVERIFY(!written);
    QVERIFY2(error.contains(QStringLiteral("record.json")), qPrintable(error));
    QVERIFY(!QFile::exists(html));
    QVERIFY(!QFile::exists(json));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

    QVERIFY2(writeRecord(record, html, &json, &error), qPrintable(error));
    QVERIFY(QFile::exists(html));
    QCOMPARE(QFileInfo(json).size(), dataSize);
}

QTEST_MAIN(tst_sessionrecorder)
#include "tst_sessionrecorder.moc"
