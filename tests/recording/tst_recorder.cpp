/*
 * Checks the CSV record of replies and the traffic log, mostly by writing real files into a
 * temporary folder and comparing their bytes or the rows read back. A few fixed rows serve as
 * input: they go through the line formatter and parser alone first, then through recorder and
 * reader on whole files, including cut, foreign, special and full ones. The folder is the only
 * state the tests share, and it is replaced before each run, so file names can repeat and no test
 * depends on another having run.
 */
#include "recording/csvrecord.h"
#include "recording/trafficlog.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>

using namespace phcom::recording;

// QTest keeps column values as QVariant, so the row type must be declared to the meta-type system,
// outside any namespace, before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(RecordRow)

namespace {

const QDateTime kTime(QDate(2026, 12, 15), QTime(7, 53, 41, 123), Qt::UTC);

// The values agree with the reply bytes: 02BD is 701 for pH 7.01, 019F is 415 mV, 0827 is 2087 and
// 007B is 123 for 1.23. Change one and the other has to follow, or the example no longer describes
// a real reply.
RecordRow okRow() {
    RecordRow r;
    r.time = kTime;
    r.port = QStringLiteral("COM1");
    r.rate = 9600;
    r.address = 1;
    r.ph = 7.01;
    r.mv = 415;
    r.ad = 2087;
    r.fourth = 1.23;
    r.verdict = QStringLiteral("ok");
    r.responseMs = 12;
    r.phSettled = true;
    r.mvSettled = false;
    r.tool = QStringLiteral("phcom 1.0");
    r.raw = QByteArray::fromHex("010308 02BD 019F 0827 007B 5C3A");
    return r;
}

// The readings, response time, settled flags and reply bytes stay unset, which the line shows as
// empty columns and not as zeros. The time is 1001 ms after kTime, so both the second and the
// millisecond differ: 41.123 becomes 42.124.
RecordRow noReplyRow() {
    RecordRow r;
    r.time = kTime.addMSecs(1001);
    r.port = QStringLiteral("/dev/ttyUSB0");
    r.rate = 19200;
    r.address = 247;
    r.verdict = QStringLiteral("no-reply");
    r.tool = QStringLiteral("phcom 1.0");
    return r;
}

// Only one of the two settled flags is set, so a mix of known and unknown flags is covered. In the
// reply, F7 is address 247, 83 is function 03 with the Modbus exception bit, and 02 is the code
// named in the verdict.
RecordRow exceptionRow() {
    RecordRow r = noReplyRow();
    r.verdict = QStringLiteral("exception:02");
    r.responseMs = 0.3;
    r.mvSettled = true;
    r.raw = QByteArray::fromHex("F7830231F1");
    return r;
}

// The port holds a quote, a comma and a line break, the characters that CSV has to treat
// specially. The negative pH and the tiny mV value test that sign and exponent survive the way
// through text.
RecordRow oddPortRow() {
    RecordRow r = okRow();
    r.port = QStringLiteral("/dev/serial/by-id/usb-\"FTDI\",port0\nX");
    r.ph = -0.5;
    r.mv = -1.25e-7;
    return r;
}

// A file that cannot be opened gives a marker instead of empty bytes, so a missing file is not
// mistaken for an empty one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QByteArray header() {
    return recordColumns() + "\r\n";
}

// The checks here return from this helper only: by default a failure is recorded, but the calling
// test goes on. The file is closed on return, so its bytes are there for the next reader.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestRecorder : public QObject {
    Q_OBJECT
  private slots:
    void init();

    void line_data();
    void line();
    void parseRejects_data();
    void parseRejects();

    void writeAndReadBack();
    void appendKeepsOldLines();
    void lineCutShortStaysApart_data();
    void lineCutShortStaysApart();
    void otherLineEndsAndOlderFiles();
    void specialFilesRefused_data();
    void specialFilesRefused();
    void newFilesKeepTheirPermissions();
    void foreignFileRefused();
    void unwritablePathFailsAtOpen_data();
    void unwritablePathFailsAtOpen();
    void diskFullStopsRecording();
    void fileRemovedStopsRecording();
    void trafficLog();
    void defaultPaths();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    // Only joins the names; the file need not exist.
    QString path(const QString& name) const { return dir_->filePath(name); }
};

// QTest calls this before each test function and again for each data row. Replacing the pointer
// deletes the previous folder with its contents, which is why a test can create the same FIFO or
// subfolder for every row.
void TestRecorder::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

// The last column counts the reply's bytes: 13 for the good reply, 5 for the exception, 0 without
// a reply. A settled flag has three forms: 1, 0 and empty for unknown.
void TestRecorder::line_data() {
    QTest::addColumn<RecordRow>("row");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("good reply") << okRow()
                                << QByteArray("2026-12-15T07:53:41.123Z,COM1,9600,1,7.01,415,2087,"
                                              "1.23,ok,12,1,0,phcom 1.0,01 03 08 02 BD 01 9F 08 "
                                              "27 00 7B 5C 3A,13");
    QTest::newRow("no reply") << noReplyRow()
                              << QByteArray("2026-12-15T07:53:42.124Z,/dev/ttyUSB0,19200,247,,,,,"
                                            "no-reply,,,,phcom 1.0,,0");
    QTest::newRow("exception, a response time below 1 ms")
        << exceptionRow()
        << QByteArray("2026-12-15T07:53:42.124Z,/dev/ttyUSB0,19200,247,,,,,"
                      "exception:02,0.3,,1,phcom 1.0,F7 83 02 31 F1,5");
    RecordRow local = okRow();
    // The same instant on a clock eight hours ahead, 15:53:41.123, has to give the line of
    // 07:53:41.123Z.
    local.time = kTime.toOffsetFromUtc(8 * 3600);
    QTest::newRow("time given with an offset, written in UTC")
        << local << formatRecordLine(okRow());
}

void TestRecorder::line() {
    QFETCH(RecordRow, row);
    QFETCH(QByteArray, text);

    QCOMPARE(formatRecordLine(row), text);
    const auto parsed = parseRecordLine(text);
    QVERIFY(parsed);
    QVERIFY(*parsed == row);
    // QDateTime compares instants, so a time parsed into another zone would still pass the row
    // comparison above; the zone needs its own check.
    QCOMPARE(parsed->time.timeSpec(), Qt::UTC);
}

// Each row damages one good line. Should a replacement stop matching after a format change, the
// line would stay good and the test would fail, so a stale pattern does not go unnoticed.
void TestRecorder::parseRejects_data() {
    QTest::addColumn<QByteArray>("text");

    const QByteArray good = formatRecordLine(okRow());
    QTest::newRow("a column missing") << good.left(good.lastIndexOf(','));
    QTest::newRow("a column too many") << good + ",";
    QTest::newRow("time") << QByteArray(good).replace("2026-12-15T", "2026-13-15T");
    QTest::newRow("rate") << QByteArray(good).replace(",9600,", ",96OO,");
    // A decimal comma adds a column, and dropping a flag takes one away, so the number of columns
    // is right again. The shifted fields must give the line away: "ok" now stands where the
    // response time belongs.
    QTest::newRow("pH") << QByteArray(good).replace(",7.01,", ",7,01,").replace(",1,0,", ",1,");
    QTest::newRow("mV") << QByteArray(good).replace(",415,", ",x,");
    QTest::newRow("response") << QByteArray(good).replace(",12,", ",1x,");
    // Qt's text-to-number conversion accepts "nan" and "inf", so a successful conversion alone
    // does not make a valid reading.
    QTest::newRow("not a number") << QByteArray(good).replace(",415,", ",nan,");
    QTest::newRow("infinite") << QByteArray(good).replace(",415,", ",inf,");
    // A crash inside the last two fields: the byte count tells the line is not whole.
    QTest::newRow("cut inside the reply") << good.left(good.lastIndexOf(" 5C 3A")) + ",13";
    // The hex that is left is well formed, eleven whole bytes; what shows the cut is that the
    // count column is gone.
    QTest::newRow("cut after a whole byte") << good.left(good.lastIndexOf(" 5C 3A"));
    // Leaves "1" of "13": still a number, but not the number of bytes before it.
    QTest::newRow("cut inside the count") << good.left(good.size() - 1);
    QTest::newRow("count of another reply") << good.left(good.size() - 2) + "12";
    // Integer conversion would take the plus sign, and the value is even right; the count has to
    // be plain digits.
    QTest::newRow("count with a sign") << good.left(good.size() - 2) + "+13";
    QTest::newRow("flag") << QByteArray(good).replace(",1,0,", ",2,0,");
    QTest::newRow("hex digit") << QByteArray(good).replace(" 5C ", " 5G ");
    QTest::newRow("hex half byte") << QByteArray(good).replace(" 5C ", " 5 ");
    QTest::newRow("quote left open") << QByteArray(good).replace(",COM1,", ",\"COM1,");
    QTest::newRow("text after a quote") << QByteArray(good).replace(",COM1,", ",\"COM\"1,");
    QTest::newRow("empty") << QByteArray();
}

void TestRecorder::parseRejects() {
    QFETCH(QByteArray, text);
    QVERIFY(!parseRecordLine(text));
}

void TestRecorder::writeAndReadBack() {
    const std::vector<RecordRow> rows = {okRow(), noReplyRow(), exceptionRow(), oddPortRow()};
    CsvRecorder recorder(QStringLiteral("1.0"));
    recorder.setSyncEachLine(true);
    QVERIFY2(recorder.open(path("r.csv")), qPrintable(recorder.errorString()));
    for (const RecordRow& row : rows)
        QVERIFY(recorder.append(row));
    QCOMPARE(recorder.linesWritten(), qint64(rows.size()));
    QVERIFY(recorder.errorString().isEmpty());
    recorder.close();

    const QByteArray bytes = contents(path("r.csv"));
    QVERIFY(bytes.startsWith(header()));
    QCOMPARE(bytes.count("\r\n"), qsizetype(1 + rows.size()));
    QVERIFY(bytes.endsWith("\r\n"));

    const RecordFile read = readRecord(path("r.csv"));
    QVERIFY(read.error.isEmpty());
    QVERIFY(read.badLines.isEmpty());
    QCOMPARE(read.rows.size(), rows.size());
    // The last row is left out because its port does not come back unchanged; it is compared
    // separately below.
    for (std::size_t i = 0; i < rows.size() - 1; ++i)
        QVERIFY2(read.rows[i] == rows[i], qPrintable(QString::number(i)));
    // A line break in a text field would split the line: it is written as a blank.
    RecordRow odd = rows.back();
    odd.port.replace('\n', ' ');
    QVERIFY(read.rows.back() == odd);
}

// The inner block ends the first recorder, and so closes the file, before the second opens it. The
// second must find the column line and not write another, and its linesWritten() counts its own
// line only: 1, although the file then holds three rows.
void TestRecorder::appendKeepsOldLines() {
    {
        CsvRecorder first(QStringLiteral("1.0"));
        QVERIFY(first.open(path("r.csv")));
        QVERIFY(first.append(okRow()));
        QVERIFY(first.append(noReplyRow()));
    }
    CsvRecorder second(QStringLiteral("1.1"));
    QVERIFY2(second.open(path("r.csv")), qPrintable(second.errorString()));
    QVERIFY(second.append(exceptionRow()));
    QCOMPARE(second.linesWritten(), qint64(1));
    second.close();

    const QByteArray bytes = contents(path("r.csv"));
    QVERIFY(bytes.startsWith(header()));
    QCOMPARE(bytes.count(recordColumns()), qsizetype(1));
    const RecordFile read = readRecord(path("r.csv"));
    QVERIFY(read.badLines.isEmpty());
    QCOMPARE(read.rows.size(), std::size_t(3));
    QVERIFY(read.rows[0] == okRow());
    QVERIFY(read.rows[1] == noReplyRow());
    QVERIFY(read.rows[2] == exceptionRow());
}

// A file whose last line was cut short (power lost during a write), wherever the cut fell: the
// reader leaves that line out, also once the next run has appended to the file, and recording
// into the file again starts on a line of its own.
void TestRecorder::lineCutShortStaysApart_data() {
    QTest::addColumn<int>("keep");
    // The line ends in "7B 5C 3A,13". Taking off 1 character leaves the count "1", 3 leaves the
    // whole reply without a count, 9 ends right after "7B", and 8 keeps the blank behind it.
    // Keeping 10 leaves just the date.
    const int size = int(formatRecordLine(okRow()).size());
    QTest::newRow("in the time") << 10;
    QTest::newRow("inside the reply's hex") << size - 8;
    QTest::newRow("after a whole byte of the reply") << size - 9;
    QTest::newRow("before the byte count") << size - 3;
    QTest::newRow("inside the byte count") << size - 1;
}

void TestRecorder::lineCutShortStaysApart() {
    QFETCH(int, keep);
    const QByteArray good = formatRecordLine(okRow()) + "\r\n";
    writeFile(path("r.csv"), header() + good + good.left(keep));

    RecordFile read = readRecord(path("r.csv"));
    QCOMPARE(read.rows.size(), std::size_t(1));
    // Bad lines are numbered from 1 with the column line included: header 1, good row 2, cut row
    // 3.
    QCOMPARE(read.badLines, QList<int>{3});

    CsvRecorder recorder(QStringLiteral("1.0"));
    QVERIFY2(recorder.open(path("r.csv")), qPrintable(recorder.errorString()));
    QVERIFY(recorder.append(noReplyRow()));
    read = readRecord(path("r.csv"));
    QCOMPARE(read.rows.size(), std::size_t(2));
    QVERIFY(read.rows[1] == noReplyRow());
    QCOMPARE(read.badLines, QList<int>{3});
}

// Line ends doubled by a text-mode copy (CR CR LF), and the files of earlier versions, which
// start with a "# phcom" title line: every row is read.
void TestRecorder::otherLineEndsAndOlderFiles() {
    const QByteArray good = formatRecordLine(okRow());
    writeFile(path("crcr.csv"), recordColumns() + "\r\r\n" + good + "\r\r\n" + good + "\r\n");
    RecordFile read = readRecord(path("crcr.csv"));
    QVERIFY(read.error.isEmpty());
    // The extra CR must not be reported as a bad line of its own.
    QCOMPARE(read.badLines, QList<int>{});
    QCOMPARE(read.rows.size(), std::size_t(2));
    QVERIFY(read.rows[0] == okRow());

    writeFile(path("old.csv"),
              "# phcom 1.2; pH in pH; mV in mV; AD in counts; response in ms; time in UTC; one "
              "line per reply\r\n"
              "time,port,rate,address,pH,mV,AD,fourth,verdict,response_ms,pH_settled,mV_settled,"
              "raw\r\n"
              "2026-12-15T07:53:41.123Z,COM1,9600,1,7.01,415,2087,1.23,ok,12,1,0,01 03 08 02 BD "
              "01 9F 08 27 00 7B 5C 3A\r\n");
    read = readRecord(path("old.csv"));
    QVERIFY(read.error.isEmpty());
    QCOMPARE(read.rows.size(), std::size_t(1));
    // The older layout has 13 columns, without the tool and the byte count, so the row equals
    // okRow() except for an empty tool.
    RecordRow old = okRow();
    old.tool.clear();
    QVERIFY(read.rows[0] == old);
    // Appending to such a file would mix two layouts: refused.
    CsvRecorder recorder(QStringLiteral("1.0"));
    QVERIFY(!recorder.open(path("old.csv")));
}

// What is not a regular file is refused at once, named, and never waited on (a FIFO with no
// writer would block an ordinary open for ever).
void TestRecorder::specialFilesRefused_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("named");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("FIFO");
    QTest::newRow("device") << QStringLiteral("/dev/null") << QStringLiteral("设备");
    QTest::newRow("folder") << QStringLiteral("folder") << QStringLiteral("文件夹");
}

// Recorder and reader are both tried, since opening a FIFO blocks in either direction while the
// other end is missing. A target that starts with a slash is used as it stands, the others lie in
// the test's folder.
void TestRecorder::specialFilesRefused() {
    QFETCH(QString, target);
    QFETCH(QString, named);
    QVERIFY(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600) == 0);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder")));
    const QString file = target.startsWith('/') ? target : path(target);

    CsvRecorder recorder(QStringLiteral("1.0"));
    QVERIFY(!recorder.open(file));
    QVERIFY2(recorder.errorString().contains(named), qPrintable(recorder.errorString()));
    const RecordFile read = readRecord(file);
    QVERIFY2(read.error.contains(named), qPrintable(read.error));
    QVERIFY(read.rows.empty());
}

// New files do not follow a permissive umask: a record the operator chose is readable by
// others at most, the tool's own files by the user only.
void TestRecorder::newFilesKeepTheirPermissions() {
    // The umask belongs to the whole process. It is put back before the first QVERIFY, which could
    // leave the function early, so the result of opening is kept in a variable until then. With a
    // mask of 0 the modes seen are exactly those asked for at creation.
    const mode_t before = ::umask(0);
    CsvRecorder csv(QStringLiteral("1.0"));
    TrafficLog log(QStringLiteral("1.0"));
    const bool opened = csv.open(path("r.csv")) && log.open(path("t.log"));
    ::umask(before);
    QVERIFY(opened);
    // A failed stat gives 07777, which no mode masked with 0777 can equal, so a missing file fails
    // the comparison.
    const auto mode = [this](const QString& name) {
        struct stat st {};
        return ::stat(QFile::encodeName(path(name)).constData(), &st) == 0 ? st.st_mode & 0777
                                                                           : 07777u;
    };
    QCOMPARE(mode("r.csv"), 0644u);
    QCOMPARE(mode("t.log"), 0600u);
}

void TestRecorder::foreignFileRefused() {
    const QByteArray sheet = "a,b,c\r\n1,2,3\r\n";
    writeFile(path("sheet.csv"), sheet);
    CsvRecorder recorder(QStringLiteral("1.0"));
    QVERIFY(!recorder.open(path("sheet.csv")));
    QVERIFY(recorder.errorString().contains(QStringLiteral("sheet.csv")));
    QVERIFY(!recorder.append(okRow()));
    // Refusing is not enough: neither the failed open nor the append after it may have changed a
    // byte of someone else's file.
    QCOMPARE(contents(path("sheet.csv")), sheet);
    QVERIFY(!readRecord(path("sheet.csv")).error.isEmpty());

    // Our own traffic log is not a record of replies either.
    {
        TrafficLog log(QStringLiteral("1.0"));
        QVERIFY(log.open(path("traffic.log")));
        QVERIFY(log.append(kTime, TrafficLog::Direction::Request, "\x01\x03"));
    }
    const QByteArray logged = contents(path("traffic.log"));
    QVERIFY(!recorder.open(path("traffic.log")));
    QCOMPARE(contents(path("traffic.log")), logged);
}

void TestRecorder::unwritablePathFailsAtOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("folder missing") << QStringLiteral("missing/r.csv");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void TestRecorder::unwritablePathFailsAtOpen() {
    QFETCH(QString, name);
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder")));

    CsvRecorder recorder(QStringLiteral("1.0"));
    QVERIFY(!recorder.open(path(name)));
    QVERIFY(!recorder.isOpen());
    QVERIFY(recorder.errorString().contains(QDir::toNativeSeparators(path(name))));
    QVERIFY(!recorder.append(okRow()));
    // Holds for both rows: no file appears in the missing folder, and the folder is still a
    // folder.
    QVERIFY(!QFileInfo(path(name)).isFile());
}

// The size limit plays a full disk: the line that does not fit is refused and taken back,
// recording stops with the reason, and the file holds the whole lines written before it.
void TestRecorder::diskFullStopsRecording() {
    const QByteArray line = formatRecordLine(okRow()) + "\r\n";
    // Room for the header and two and a half lines. A line is 119 bytes with its line end, so two
    // take 238 of the 297 bytes behind the header, and the third would need 357.
    const qint64 limit = header().size() + 2 * line.size() + line.size() / 2;

    CsvRecorder recorder(QStringLiteral("1.0"));
    recorder.setMaxBytes(limit);
    QVERIFY(recorder.open(path("r.csv")));
    QVERIFY(recorder.append(okRow()));
    QVERIFY(recorder.append(okRow()));
    QVERIFY(!recorder.append(okRow()));
    QVERIFY(!recorder.isOpen());
    QCOMPARE(recorder.linesWritten(), qint64(2));
    // Named as a full disk, not as an unknown error.
    QVERIFY2(recorder.errorString().contains(QStringLiteral("磁盘已满（ENOSPC）")),
             qPrintable(recorder.errorString()));
    QCOMPARE(recorder.errorNumber(), ENOSPC);
    QVERIFY(recorder.errorString().contains(QDir::toNativeSeparators(path("r.csv"))));
    const QString reason = recorder.errorString();
    // The recorder is closed by now, so this append fails as well, but it must keep the first
    // reason; otherwise the user would no longer learn that the disk was full.
    QVERIFY(!recorder.append(noReplyRow()));
    QCOMPARE(recorder.errorString(), reason);
    QCOMPARE(contents(path("r.csv")), header() + line + line);

    // Too full for the header: nothing opened, no empty file left behind.
    CsvRecorder tooSmall(QStringLiteral("1.0"));
    // The limit counts the header too: 20 bytes do not hold it, so open() itself has to fail and
    // remove the file it created.
    tooSmall.setMaxBytes(20);
    QVERIFY(!tooSmall.open(path("new.csv")));
    QVERIFY(tooSmall.errorString().contains(QStringLiteral("ENOSPC")));
    QVERIFY(!QFile::exists(path("new.csv")));
}

void TestRecorder::fileRemovedStopsRecording() {
    CsvRecorder recorder(QStringLiteral("1.0"));
    QVERIFY(recorder.open(path("r.csv")));
    QVERIFY(recorder.append(okRow()));
    QVERIFY(QFile::remove(path("r.csv")));
    // On Linux an open file still takes writes after its name is removed, so a successful write
    // proves nothing here; the recorder has to notice that the path is gone. The refused line is
    // not counted.
    QVERIFY(!recorder.append(okRow()));
    QVERIFY(!recorder.isOpen());
    QCOMPARE(recorder.linesWritten(), qint64(1));
    QVERIFY(recorder.errorString().contains(QDir::toNativeSeparators(path("r.csv"))));
}

void TestRecorder::trafficLog() {
    TrafficLog log(QStringLiteral("1.0"));
    QVERIFY(log.open(path("t.log")));
    QVERIFY(log.append(kTime, TrafficLog::Direction::Request,
                       QByteArray::fromHex("010300000004440"
                                           "9")));
    QVERIFY(
        log.append(kTime.addMSecs(15), TrafficLog::Direction::Reply, QByteArray::fromHex("0103")));
    // An empty reply still gets its line, which ends right after "RX" with no blank behind it.
    QVERIFY(log.append(kTime.addMSecs(1000), TrafficLog::Direction::Reply, {}));
    const QByteArray expected = "# phcom 1.0; traffic; TX request, RX reply, bytes in hex; "
                                "time in UTC\r\n"
                                "2026-12-15T07:53:41.123Z TX 01 03 00 00 00 04 44 09\r\n"
                                "2026-12-15T07:53:41.138Z RX 01 03\r\n"
                                "2026-12-15T07:53:42.123Z RX\r\n";
    QCOMPARE(contents(path("t.log")), expected);

    // The limit also applies when set on a log that is already open. The next line would take 35
    // bytes and only 10 are left, so it is refused and no part of it stays in the file.
    log.setMaxBytes(expected.size() + 10);
    QVERIFY(!log.append(kTime, TrafficLog::Direction::Request, QByteArray::fromHex("0103")));
    QVERIFY(log.errorString().contains(QStringLiteral("ENOSPC")));
    QCOMPARE(contents(path("t.log")), expected);
}

// Single digits are padded, 5 to "05", and the 999 ms are dropped, not rounded up to second 42. A
// folder given with a trailing slash must not lead to a double one.
void TestRecorder::defaultPaths() {
    const QDateTime time(QDate(2026, 12, 5), QTime(7, 3, 41, 999));
    QCOMPARE(defaultRecordPath(QStringLiteral("/home/tech/Documents"), time),
             QStringLiteral("/home/tech/Documents/phcom-20261205-070341.csv"));
    QCOMPARE(defaultTrafficLogPath(QStringLiteral("/home/tech/Documents/"), time),
             QStringLiteral("/home/tech/Documents/phcom-20261205-070341-traffic.log"));
}

// Nothing here needs widgets, so the tests run on a core application without a display.
QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
