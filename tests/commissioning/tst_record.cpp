/*
 * Exercises the commissioning record along the whole path it takes: events go through
 * SessionJournal into a file, come back as a Record, and are turned into JSON or an HTML sheet.
 * Small builders make records with chosen gaps, a sensor bias or more than a day of readings, and
 * the data-driven tests take them, or sampleRecord(), as rows. Comparisons rest on Record's
 * equality, so a field lost on the way fails a test even when no line names it. A record read from
 * a journal also carries where that journal stopped, which has to be stripped before it is
 * compared with the live one. Trend folding is checked against the raw readings, walked a second
 * time beside the spans.
 */
#include "commissioning/recordhtml.h"
#include "commissioning/samplerecord.h"
#include "commissioning/sessionjournal.h"
#include "platform/safefile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <tuple>

using namespace phcom::commissioning;

// QTest keeps the cells of a data table as QVariants, so Record must be a known metatype before
// jsonRoundTrip_data() declares a column of it and jsonRoundTrip() fetches it.
Q_DECLARE_METATYPE(Record)

namespace {

// A record with the gaps a short session leaves: one row read, a check refused, no
// statistics, no picture, no end.
Record sparseRecord() {
    Record r;
    r.startedAt = QDateTime(QDate(2025, 6, 1), QTime(14, 0), Qt::UTC);
    r.toolVersion = "1.0";
    r.port = "COM1";
    r.baudRate = 19200;
    // Row 1 alone is filled, with the largest 16-bit value; the other rows stay empty and must
    // show as not read in the HTML, not as 0.
    r.calibrationEnd.registers[1] = 65535;
    r.calibrationStart.registers[1] = 65535;
    r.journal = JournalSource{true, r.startedAt.addSecs(61), 42, {7, 9}};
    // The buffers lie 0.14 pH apart (7.00 - 6.86), less than the 1 pH a slope needs, so the check
    // yields a refusal in place of a result.
    r.electrodeChecks.push_back(makeElectrodeCheck(
        r.startedAt.addSecs(60), {{{6.86, 10.0}, true}, {{7.00, 2.0}, false}}, 25.0));
    return r;
}

// A session against a sensor whose voltage reads 500 mV at 0 mV of the electrode: the trend
// with a read that covered the pH only, a write answered in part.
Record biasedRecord() {
    Record r;
    r.startedAt = QDateTime(QDate(2025, 6, 2), QTime(8, 0), Qt::UTC);
    r.port = "COM4";
    r.baudRate = 19200;
    r.writes.push_back(
        {r.startedAt.addSecs(5), Parameter::NeutralOffset, 2, ReplyVerdict::Incomplete});
    // The last argument is the sensor's zero. Less 500 mV the readings are 177 mV at pH 4.01 and 8
    // mV at 6.86, about 59 mV/pH, which is why the HTML test expects a good verdict here.
    r.electrodeChecks.push_back(makeElectrodeCheck(
        r.startedAt.addSecs(90), {{{4.01, 677}, false}, {{6.86, 508}, false}}, 25.0, {}, 500));
    // Gives 7.00, 7.01 and 7.02 pH at 0, 1.5 and 3 s, with 500 mV, no voltage and 498 mV. The half
    // second makes the round trip prove that milliseconds are kept.
    for (int i = 0; i < 3; ++i)
        r.trend.push_back({r.startedAt.addMSecs(1500 * i), 7.0 + i / 100.0,
                           i == 1 ? std::nullopt : std::optional<double>(500 - i)});
    return r;
}

// Readings every `intervalMs` from `start` for `hours`, with no readings for `pauseMs` from
// `pauseAtMs` on, the pH running through 0..9 over ten readings and the voltage falling with
// time; each taken into the record as the journal takes it.
std::vector<TrendPoint> readings(const QDateTime& start, qint64 intervalMs, double hours,
                                 qint64 pauseAtMs = -1, qint64 pauseMs = 0) {
    std::vector<TrendPoint> out;
    int i = 0;
    for (qint64 ms = 0; ms <= qint64(hours * 3600 * 1000); ms += intervalMs, ++i) {
        // The pause is half open and a negative start means none. The index still advances over
        // dropped readings, so values depend on the time slot alone. The silence between
        // neighbours is longer than the pause by one interval: 7 s dropped from 1 s readings
        // leaves 8 s.
        if (pauseAtMs >= 0 && ms >= pauseAtMs && ms < pauseAtMs + pauseMs)
            continue;
        // Only each third reading has a voltage, so the pH and voltage counts of a span differ,
        // and with sparse readings a span may hold no voltage at all.
        out.push_back({start.addMSecs(ms), double(i % 10),
                       i % 3 ? std::optional<double>(-0.001 * double(i)) : std::nullopt});
    }
    return out;
}

// Runs 25 hours through addTrendPoint() so that the oldest part is folded and the record holds
// both spans and single points. The points of biasedRecord() are cleared first, as they share the
// start time with the new ones.
Record foldedRecord() {
    Record r = biasedRecord();
    r.trend.clear();
    for (const TrendPoint& p : readings(r.startedAt, 10000, 25, 3600 * 1000, 60 * 1000))
        addTrendPoint(r, p);
    return r;
}

// Takes the record by value, so the caller's keeps its source. Needed because a live journal's
// record has no source while one read from a file does, and equality would see the difference.
Record withoutSource(Record r) {
    r.journal.reset();
    return r;
}

// The QTest macros return from this helper only: after a failure here the test is marked failed,
// but the calling test function runs on.
void appendTo(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestRecord : public QObject {
    Q_OBJECT

  private slots:
    void journalSurvivesClosingMidSession();
    void hostileJournalFiles_data();
    void hostileJournalFiles();
    void journalNumbersRangeChecked();
    void checkTakesReadingsFromZero();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void readingsFoldAfterADay_data();
    void readingsFoldAfterADay();
    void jsonRefusesOtherText_data();
    void jsonRefusesOtherText();
    void htmlEscapesOutsideText();
    void htmlCarriesKeyFigures();
    void htmlShowsGapsAndRefusals();
    void documentNumbers_data();
    void documentNumbers();

  private:
    // Shared by the whole test object and removed with it. Tests that run once for each row need a
    // folder of their own if they create files under fixed names.
    QTemporaryDir dir_;
};

// A session journalled event by event, the tool gone before its end (no close, no end event,
// then a line cut short), rebuilt from the file alone, and carried on after a restart.
void TestRecord::journalSurvivesClosingMidSession() {
    const QString path = dir_.filePath("session.jsonl");
    const QByteArray png = sampleTrendPng();
    LinkStatistics early;
    early.requests = 10;
    early.validReplies = 9;
    early.noReply = 1;
    early.responseMedianMs = 20;
    early.responseMaxMs = 35;
    // The second update differs in three counts only and still adds up: 247 valid + 2 CRC errors +
    // 1 without reply = 250. Statistics are running totals, so the later set must replace the
    // earlier one, not be added to it.
    LinkStatistics later = early;
    later.requests = 250;
    later.validReplies = 247;
    later.crcErrors = 2;

    // Held by pointer so that it can be destroyed later without sessionEnded(), which is how the
    // test stands in for a tool that vanished.
    auto journal = std::make_unique<SessionJournal>("1.0");
    QVERIFY2(journal->open(path), qPrintable(journal->errorString()));
    QVERIFY(journal->sessionStarted());
    QVERIFY(journal->portOpened("COM3", 9600, "8N2"));
    QVERIFY(journal->addressRead(1));
    QVERIFY(journal->parameterRead(Parameter::RangeScaling, 10000));
    QVERIFY(journal->parameterRead(Parameter::NeutralOffset, 0));
    QVERIFY(journal->statisticsUpdated(early));
    QVERIFY(journal->readingTaken(7.01, 499));
    QVERIFY(journal->readingTaken(7.02, std::nullopt));
    // A reading with neither pH nor voltage is refused and leaves no line; otherwise the count of
    // 17 events and the two trend points expected below would be off by one.
    QVERIFY(!journal->readingTaken(std::nullopt, std::nullopt));
    QVERIFY(journal->parameterWritten(Parameter::RangeScaling, 10250, ReplyVerdict::NoReply));
    QVERIFY(journal->parameterWritten(Parameter::RangeScaling, 10250, ReplyVerdict::Confirmed));
    // A second read of the same row moves only the end calibration: the start keeps 10000 from the
    // first read, the end becomes 10250.
    QVERIFY(journal->parameterRead(Parameter::RangeScaling, 10250));
    QVERIFY(journal->electrodeChecked(makeElectrodeCheck(
        QDateTime::currentDateTime(), {{{4.01, 171.2}, false}, {{9.18, -128.4}, true}}, 24.8)));
    QVERIFY(journal->addressChanged(1, 5));
    QVERIFY(journal->parameterWritten(Parameter::Address, 5, ReplyVerdict::Confirmed));
    QVERIFY(journal->trendPictureTaken(png));
    QVERIFY(journal->noteSet("清洗后复查 <ok>"));
    QVERIFY(journal->statisticsUpdated(later));
    // A copy, since the journal is destroyed before the last comparisons with it.
    const Record live = journal->record();

    // Read while the journal is still open: every line is in the file already. The
    // session has not ended, and the record says where its journal stops.
    const auto rebuilt = SessionJournal::read(path).record;
    QVERIFY(rebuilt);
    QVERIFY(rebuilt->journal);
    QVERIFY(rebuilt->journal->endedEarly);
    QCOMPARE(rebuilt->journal->lastLine, 18); // the title line, then 17 events
    QVERIFY(rebuilt->journal->lastEventAt.isValid());
    QCOMPARE(rebuilt->journal->skippedLines, QList<int>{});
    QVERIFY(withoutSource(*rebuilt) == live);

    // What the events mean, not only that they come back.
    QCOMPARE(rebuilt->toolVersion, QString("1.0"));
    QCOMPARE(rebuilt->port, QString("COM3"));
    QCOMPARE(portText(*rebuilt), QString("COM3, 9600 8N2"));
    QCOMPARE(rebuilt->addressBefore, std::optional<int>(1));
    QCOMPARE(rebuilt->addressAfter, std::optional<int>(5));
    QCOMPARE(rebuilt->calibrationStart.registers[0], std::optional<int>(10000));
    QCOMPARE(rebuilt->calibrationEnd.registers[0], std::optional<int>(10250));
    // A register read as 0 must stay apart from one never read: row 1 holds 0, row 2 is empty.
    QCOMPARE(rebuilt->calibrationEnd.registers[1], std::optional<int>(0));
    QVERIFY(!rebuilt->calibrationEnd.registers[2]);
    QCOMPARE(rebuilt->writes.size(), size_t(3));
    QCOMPARE(rebuilt->writes[0].reply, ReplyVerdict::NoReply);
    QCOMPARE(rebuilt->writes[2].parameter, Parameter::Address);
    QCOMPARE(rebuilt->electrodeChecks.size(), size_t(1));
    QVERIFY(rebuilt->electrodeChecks[0].buffers[1].acceptedEarly);
    QVERIFY(rebuilt->statistics == later);
    QCOMPARE(rebuilt->trendPng, png);
    QCOMPARE(rebuilt->trend.size(), size_t(2));
    QCOMPARE(rebuilt->trend[0].ph, std::optional<double>(7.01));
    QCOMPARE(rebuilt->trend[0].mv, std::optional<double>(499));
    QVERIFY(!rebuilt->trend[1].mv);
    QVERIFY(rebuilt->trend[0].time.isValid());
    QVERIFY(rebuilt->trend[0].time <= rebuilt->trend[1].time);
    QVERIFY(rebuilt->startedAt.isValid());
    QVERIFY(!rebuilt->endedAt.isValid());

    // Killed in the middle of writing a line.
    journal.reset();
    // The text stops inside the time stamp and has no newline, so whatever is written next must
    // start a new line or it would be lost together with this fragment.
    appendTo(path, R"({"event":"parameter","t":"2025-03-14T01:)");
    const auto afterCrash = SessionJournal::read(path).record;
    QVERIFY(afterCrash);
    QCOMPARE(afterCrash->journal->skippedLines, QList<int>{19});
    QCOMPARE(afterCrash->journal->lastLine, 18);
    QVERIFY(withoutSource(*afterCrash) == live);

    // Restarted: the journal picks up the session and goes on after the cut line.
    SessionJournal resumed("1.0");
    QVERIFY2(resumed.open(path), qPrintable(resumed.errorString()));
    QVERIFY(resumed.record() == live);
    QVERIFY(resumed.parameterRead(Parameter::NeutralOffset, 3));
    QVERIFY(resumed.sessionEnded());
    const auto finished = SessionJournal::read(path).record;
    QVERIFY(finished);
    QVERIFY(!finished->journal->endedEarly);
    QCOMPARE(finished->journal->skippedLines, QList<int>{19});
    QVERIFY(withoutSource(*finished) == resumed.record());
    // The first reading of the row was made before the restart and stays the start value, 0; the
    // read after the restart sets only the end value, 3. Resuming must therefore not begin a fresh
    // calibration.
    QCOMPARE(finished->calibrationStart.registers[1], std::optional<int>(0));
    QCOMPARE(finished->calibrationEnd.registers[1], std::optional<int>(3));
    QCOMPARE(finished->startedAt, live.startedAt);
    QVERIFY(finished->endedAt.isValid());
}

// What is not a journal of a sane size is refused unread: no wait on a FIFO, no read without
// end from a device, no memory for a file of gigabytes.
void TestRecord::hostileJournalFiles_data() {
    QTest::addColumn<QString>("file");
    // One int carries two kinds of cause: the values of phcom::files for what is refused by its
    // nature or size, and plain errno values such as ENOENT from the system.
    QTest::addColumn<int>("problem");
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << int(phcom::files::Device);
    QTest::newRow("/dev/urandom") << QStringLiteral("/dev/urandom") << int(phcom::files::Device);
    QTest::newRow("FIFO") << QStringLiteral("fifo") << int(phcom::files::Fifo);
    QTest::newRow("larger than a journal gets")
        << QStringLiteral("huge") << int(phcom::files::TooLarge);
    QTest::newRow("folder") << QStringLiteral(".") << int(phcom::files::Folder);
    QTest::newRow("missing") << QStringLiteral("missing") << ENOENT;
}

void TestRecord::hostileJournalFiles() {
    QFETCH(QString, file);
    QFETCH(int, problem);
    // A fresh folder for each row: the test body runs once a row, and mkfifo() fails with EEXIST
    // if the name is already there. The FIFO has no writer, so a plain blocking open for reading
    // would hang the test.
    QTemporaryDir dir;
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600) == 0);
    QFile huge(dir.filePath("huge"));
    // One byte above the limit is the smallest size that must be refused. resize() sets the length
    // without the test writing that much data.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(kMaxJournalBytes + 1));
    huge.close();
    // Device paths are absolute and used as they are; the other names are resolved in the
    // temporary folder, "." being that folder itself.
    const JournalReading reading =
        SessionJournal::read(file.startsWith('/') ? file : dir.filePath(file));
    QVERIFY(!reading.record);
    QCOMPARE(reading.problem, problem);
}

// Every number is taken only within its range; a line with one out of it is passed over and
// its number reported, the others still count.
void TestRecord::journalNumbersRangeChecked() {
    const QByteArray journal =
        "# phcom 1.0; commissioning journal, one JSON event a line\n"
        R"({"event":"session","t":"2025-03-14T01:00:00.000Z","toolVersion":"1.0"})"
        "\n"
        R"({"event":"parameter","t":"2025-03-14T01:00:01.000Z","row":0,"register":1e300})"
        "\n"
        R"({"event":"parameter","t":"2025-03-14T01:00:02.000Z","row":2.5,"register":5})"
        "\n"
        R"({"event":"parameter","t":"2025-03-14T01:00:03.000Z","row":1,"register":-1})"
        "\n"
        R"({"event":"address-change","t":"2025-03-14T01:00:04.000Z","from":1,"to":"x"})"
        "\n"
        R"({"event":"address","t":"2025-03-14T01:00:05.000Z","address":300})"
        "\n"
        R"({"event":"port","t":"2025-03-14T01:00:06.000Z","port":"COM1","baudRate":1e300})"
        "\n"
        R"({"event":"statistics","t":"2025-03-14T01:00:07.000Z","statistics":{"requests":1e300,)"
        R"("validReplies":0,"crcErrors":0,"wrongAddress":0,"exceptions":0,"noReply":0,)"
        R"("lineErrors":0}})"
        "\n"
        R"({"event":"write","t":"2025-03-14T01:00:08.000Z","write":{"parameter":"address",)"
        R"("register":70000,"reply":"confirmed"}})"
        "\n"
        R"({"event":"parameter","t":"2025-03-14T01:00:09.000Z","row":1,"register":65535})"
        "\n"
        "not json at all\n";
    const JournalReading reading = SessionJournal::parse(journal);
    QVERIFY(reading.record);
    const Record& r = *reading.record;
    QCOMPARE(r.journal->skippedLines, (QList<int>{3, 4, 5, 6, 7, 8, 9, 10, 12}));
    QCOMPARE(r.journal->lastLine, 11);
    QCOMPARE(r.journal->lastEventAt, QDateTime(QDate(2025, 3, 14), QTime(1, 0, 9), Qt::UTC));
    QVERIFY(!r.calibrationStart.registers[0]);
    // Row 2.5 must not be cut down to row 2.
    QVERIFY(!r.calibrationStart.registers[2]);
    QCOMPARE(r.calibrationStart.registers[1], std::optional<int>(65535));
    // An event is taken whole or not at all: the address change has a valid "from" of 1, but its
    // "to" is text, so not even the old address is kept.
    QVERIFY(!r.addressBefore);
    QVERIFY(!r.addressAfter);
    QCOMPARE(r.baudRate, 0);
    QVERIFY(!r.statistics);
    QVERIFY(r.writes.empty());
}

// The readings of a check go into the fit less the sensor's zero, and the record keeps them
// as read.
void TestRecord::checkTakesReadingsFromZero() {
    const QDateTime now = QDateTime::currentDateTime();
    // With a zero of 500 mV the fit sees 677 - 500 = 177 and 371 - 500 = -129, exactly the
    // readings of the second check, so the two outcomes can be compared for equality.
    const auto raw =
        makeElectrodeCheck(now, {{{4.01, 677}, false}, {{9.18, 371}, false}}, 25, {}, 500);
    const auto relative =
        makeElectrodeCheck(now, {{{4.01, 177}, false}, {{9.18, -129}, false}}, 25);
    QVERIFY(raw.outcome.result);
    QVERIFY(raw.outcome == relative.outcome);
    QCOMPARE(raw.buffers[0].point.mv, 677.0);
    QCOMPARE(raw.outcome.result->verdict, Verdict::Good);
    // The same readings taken from 0 mV: an offset of about 500 mV, far beyond any limit.
    const auto unbiased = makeElectrodeCheck(now, {{{4.01, 677}, false}, {{9.18, 371}, false}}, 25);
    QCOMPARE(unbiased.outcome.result->verdict, Verdict::Replace);
    // Shifting all voltages by 500 mV leaves the slope alone and moves only the offset. The
    // tolerance takes up rounding in the two separate fits.
    QVERIFY(qAbs(unbiased.outcome.result->offsetMv - raw.outcome.result->offsetMv - 500) < 1e-9);
}

void TestRecord::jsonRoundTrip_data() {
    QTest::addColumn<Record>("record");
    QTest::newRow("full session") << sampleRecord();
    QTest::newRow("short session with gaps") << sparseRecord();
    QTest::newRow("trend and front-end bias") << biasedRecord();
    QTest::newRow("empty") << Record{};
    Record evenParity = sampleRecord();
    evenParity.framing = QStringLiteral("8E1");
    QTest::newRow("even parity") << evenParity;
    // The row that covers trendSpans: their computed means must survive the text form without
    // losing a digit, because the comparison is for equality.
    QTest::newRow("readings older than a day folded") << foldedRecord();
}

void TestRecord::jsonRoundTrip() {
    QFETCH(Record, record);
    const QByteArray json = recordToJson(record);
    QString error;
    const auto back = recordFromJson(json, &error);
    QVERIFY2(back, qPrintable(error));
    QVERIFY(*back == record);
}

void TestRecord::readingsFoldAfterADay_data() {
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<double>("hours");
    QTest::addColumn<qint64>("pauseAtMs");
    QTest::addColumn<qint64>("pauseMs");
    QTest::newRow("1 s for two days") << qint64(1000) << 48.0 << qint64(-1) << qint64(0);
    // Starting at 09:59:57, the pause drops 13:00:01 to 13:00:07. The readings at 13:00:00 and
    // 13:00:08 share one 10 s step of the clock but are 8 s apart, so the step must give two
    // spans. In the next row the gap is 4 s and one span covers it.
    QTest::newRow("1 s, a pause of 7 s inside a span")
        << qint64(1000) << 30.0 << qint64(3 * 3600 * 1000 + 4000) << qint64(7000);
    QTest::newRow("1 s, a pause of 3 s bridged")
        << qint64(1000) << 30.0 << qint64(3 * 3600 * 1000 + 4000) << qint64(3000);
    QTest::newRow("every 30 s for a week") << qint64(30000) << 168.0 << qint64(-1) << qint64(0);
    QTest::newRow("every 250 ms for 25 h") << qint64(250) << 25.0 << qint64(-1) << qint64(0);
}

// A session longer than a day, its readings taken one by one as the journal takes them: the
// last day as it came, everything before folded into spans of the clock's 10 s whose count,
// smallest, largest and mean are those of the readings they stand for; a pause the picture
// breaks at (more than 5 s) is never bridged by a span.
void TestRecord::readingsFoldAfterADay() {
    QFETCH(qint64, intervalMs);
    QFETCH(double, hours);
    QFETCH(qint64, pauseAtMs);
    QFETCH(qint64, pauseMs);
    // Three seconds short of a full step, so the first span holds only part of one. This tells
    // steps aligned to the clock from steps counted from the session's start.
    const QDateTime start(QDate(2025, 6, 1), QTime(9, 59, 57), Qt::UTC);
    const std::vector<TrendPoint> all = readings(start, intervalMs, hours, pauseAtMs, pauseMs);
    Record r;
    for (const TrendPoint& p : all)
        addTrendPoint(r, p);

    const QDateTime last = all.back().time;
    QCOMPARE(r.trend.back(), all.back());
    // Every reading of the last day kept; folding waits for ten minutes' worth.
    QVERIFY(r.trend.front().time <= last.addMSecs(-kTrendFullResolutionMs));
    // The upper bound on what stays unfolded: ten minutes may gather beyond the full-resolution
    // period before they are folded, and the eleventh is slack for the test.
    QVERIFY(r.trend.front().time > last.addMSecs(-kTrendFullResolutionMs - 11 * 60 * 1000));
    QVERIFY(!r.trendSpans.empty());
    QVERIFY(r.trendSpans.back().to < r.trend.front().time);

    std::size_t next = 0; // the first reading not accounted for yet
    for (const TrendSpan& span : r.trendSpans) {
        // Whole-number division of the epoch time gives the number of the clock step; equal
        // numbers mean that the span does not cross a step boundary.
        QCOMPARE(span.from.toMSecsSinceEpoch() / kTrendSpanMs,
                 span.to.toMSecsSinceEpoch() / kTrendSpanMs);
        // The span has to begin at the first reading not yet covered, so a reading dropped between
        // two spans is caught here.
        QCOMPARE(all[next].time, span.from);
        TrendSpread ph, mv;
        double phSum = 0, mvSum = 0;
        int count = 0;
        for (; next < all.size() && all[next].time <= span.to; ++next, ++count) {
            const TrendPoint& p = all[next];
            // Only gaps inside the span count. Its first reading is left out because the silence
            // before it separates two spans and may be of any length.
            if (next > 0 && count > 0)
                QVERIFY(all[next - 1].time.msecsTo(p.time) <= kTrendSpanPauseMs);
            for (auto [value, spread, sum] : {std::tuple{p.ph, &ph, &phSum}, {p.mv, &mv, &mvSum}}) {
                if (!value)
                    continue;
                // The first value sets both limits. The voltages here are zero or negative, so a
                // largest value started from 0 would never be replaced.
                spread->min = spread->count ? std::min(spread->min, *value) : *value;
                spread->max = spread->count ? std::max(spread->max, *value) : *value;
                *sum += *value;
                ++spread->count;
            }
        }
        QCOMPARE(span.count, count);
        for (auto [got, want, sum] : {std::tuple{span.ph, ph, phSum}, {span.mv, mv, mvSum}}) {
            QCOMPARE(got.count, want.count);
            // A span without voltages has no limits or mean to compare. With readings every 30 s
            // each span holds one reading, and two spans in three end here.
            if (want.count == 0)
                continue;
            QCOMPARE(got.min, want.min);
            QCOMPARE(got.max, want.max);
            // Compared with a tolerance, since a mean may be built up in another order than this
            // plain sum and round differently.
            QVERIFY(qAbs(got.mean - sum / want.count) < 1e-9);
        }
    }
    // Folded and kept readings together make up the input: none lost, none counted twice.
    QCOMPARE(next + r.trend.size(), all.size());

    // Without a pause, one span for each step of the clock the folded readings fall in.
    if (pauseMs == 0) {
        std::set<qint64> steps;
        for (std::size_t i = 0; i < next; ++i)
            steps.insert(all[i].time.toMSecsSinceEpoch() / kTrendSpanMs);
        QCOMPARE(r.trendSpans.size(), steps.size());
    }
    // Looks only at a pause that ended before the full-resolution period, as a later one may not
    // have been folded yet.
    if (pauseMs > 0 && pauseAtMs + pauseMs < qint64(hours * 3600 * 1000) - kTrendFullResolutionMs) {
        const auto across = std::ranges::find_if(
            r.trendSpans, [&](const TrendSpan& s) { return s.from > start.addMSecs(pauseAtMs); });
        // The span before is read next, so the one found must not be the first. For the 7 s pause
        // the distance is 8 s and exceeds the limit, for the 3 s pause it is the 1 s between
        // neighbouring steps and does not.
        QVERIFY(across != r.trendSpans.begin() && across != r.trendSpans.end());
        QCOMPARE((across - 1)->to.msecsTo(across->from) > kTrendSpanPauseMs,
                 pauseMs + intervalMs > kTrendSpanPauseMs);
    }
}

void TestRecord::jsonRefusesOtherText_data() {
    QTest::addColumn<QByteArray>("json");
    QJsonObject record = QJsonDocument::fromJson(recordToJson(sampleRecord())).object();
    // Inserting under an existing key replaces its value, so each variant is the valid document
    // with one entry changed, and the shared original stays untouched for the next row.
    const auto variant = [&record](const QString& key, const QJsonValue& value) {
        QJsonObject changed = record;
        changed.insert(key, value);
        return QJsonDocument(changed).toJson();
    };
    QTest::newRow("not JSON") << QByteArray("<html>");
    QTest::newRow("another kind of document") << variant("format", "phcom-trend");
    QTest::newRow("a newer format") << variant("version", 2);
    QTest::newRow("an unknown reply") << variant(
        "writes",
        QJsonArray{QJsonObject{{"parameter", "address"}, {"register", 5}, {"reply", "maybe"}}});
    QTest::newRow("a trend point without its time")
        << variant("trend", QJsonArray{QJsonObject{{"ph", 7.0}}});
    QTest::newRow("a trend span smallest above largest")
        << variant("trendSpans",
                   QJsonArray{QJsonObject{
                       {"from", "2025-06-01T10:00:00.000Z"},
                       {"to", "2025-06-01T10:00:09.000Z"},
                       {"count", 10},
                       {"ph", QJsonObject{{"min", 8}, {"max", 7}, {"mean", 7.5}, {"count", 10}}}}});
    QTest::newRow("a trend span ending before it starts")
        << variant("trendSpans", QJsonArray{QJsonObject{{"from", "2025-06-01T10:00:09.000Z"},
                                                        {"to", "2025-06-01T10:00:00.000Z"},
                                                        {"count", 2}}});
    QTest::newRow("a check without its figures")
        << variant("electrodeChecks", QJsonArray{QJsonObject{{"temperatureC", 25}}});
}

void TestRecord::jsonRefusesOtherText() {
    QFETCH(QByteArray, json);
    QString error;
    QVERIFY(!recordFromJson(json, &error));
    // A refusal must also say why; an empty message fails the test as well.
    QVERIFY(!error.isEmpty());
}

void TestRecord::htmlEscapesOutsideText() {
    // Puts markup into fields from different sources: port, note, tool version, customer, link
    // event and lot number. The sample must have a link event and a check with a lot for front(),
    // back() and lots[0] to be valid.
    Record r = sampleRecord();
    r.port = R"(COM3"><script>alert(1)</script>)";
    r.note = "<img src=x onerror=alert(1)> & </td></table>";
    r.toolVersion = "1.0<b>";
    r.identity.customer = "</td></table><script>alert(2)</script>";
    r.linkEvents.front().cause = "<b>gone</b>";
    r.electrodeChecks.back().lots[0] = "</table>";
    const QString html = recordToHtml(r);

    QVERIFY(!html.contains("<script"));
    QVERIFY(!html.contains("<img src=x"));
    // This also binds the page's own markup: a plain <b> in the template would fail here, since
    // the test cannot tell it from the one in the tool version.
    QVERIFY(!html.contains("<b>"));
    QCOMPARE(html.count("<img"), 1); // the trend picture only
    // Two a check, the identity, overview, calibration, writes, link events and statistics.
    QCOMPARE(html.count("</table>"), qsizetype(r.electrodeChecks.size() * 2 + 6));
    QVERIFY(html.contains("COM3&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"));
    QVERIFY(html.contains("&lt;img src=x onerror=alert(1)&gt; &amp; &lt;/td&gt;&lt;/table&gt;"));
    QVERIFY(html.contains("1.0&lt;b&gt;"));
}

void TestRecord::htmlCarriesKeyFigures() {
    const Record r = sampleRecord();
    const QString html = recordToHtml(r);

    for (const char* figure : {
             "COM3",
             "9600",
             "1 → 5",
             "2025-03-14 09:30:05",             // overview
             "PHC-20250314-101117-SN2024-0117", // document number
             "量程缩放系数",
             "1.0000",
             "1.0250",
             "已修改", // calibration start and end
             "无应答",
             "已确认", // write replies
             "53.68 mV/pH",
             "90.9 %",
             "9.5 mV",
             "需清洗或检查", // first check, two buffers
             "57.95 mV/pH",
             "98.0 %",
             "-2.0 mV",
             "0.2 mV",
             "良好", // second check, three
             "未稳定即接受",
             "默认值，可调整", // early reading, thresholds
             "1482",
             "1476",
             "18.4 ms",
             "61.0 ms", // link statistics
             "COM3 = /dev/ttyUSB0, 9600 8N1",
             "PH-8012",
             "SN 2024-0117",
             "华东水务",
             "二号沉淀池",
             "王工", // identity
             "B4-2311",
             "B9-2302",
             "设备已移除",
             "链路恢复", // lots, link events
             "调试人员签字",
             "客户签字", // signature lines
         })
        QVERIFY2(html.contains(QString::fromUtf8(figure)), figure);
    QVERIFY(html.contains("data:image/png;base64," + QString::fromLatin1(r.trendPng.toBase64())));
    // Every time with its offset from UTC.
    static const QRegularExpression bare(
        QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d(?! [+-]\\d\\d:\\d\\d)"));
    // The lookahead matches only times not followed by an offset: "2025-03-14 09:30:05 +08:00"
    // passes, the same without " +08:00" fails, and the message shows the first such time.
    QVERIFY2(!html.contains(bare), qPrintable(bare.match(html).captured()));
    QVERIFY(html.contains("@media print"));
    QVERIFY(html.contains("size: A4"));
    // Self-contained: nothing to fetch.
    QVERIFY(!html.contains("http:"));
    // Needs its own line, because "https:" does not contain "http:".
    QVERIFY(!html.contains("https:"));
    QVERIFY(!html.contains("<link"));
}

void TestRecord::htmlShowsGapsAndRefusals() {
    Record r = sparseRecord();
    // Any threshold that differs from its default must be marked as adjusted in the page, which
    // the text list below looks for.
    r.electrodeChecks[0].thresholds.goodMaxOffsetMv = 20;
    const QString html = recordToHtml(r);
    for (const char* text :
         {"未正常结束", "未读出", "65535", "无法计算：缓冲液的 pH 相差不足 1", "已调整",
          "本次未写入", "无统计数据", "未附趋势图", "（第 42 行）：会话未正常结束", "第 7、9 行"})
        QVERIFY2(html.contains(QString::fromUtf8(text)), text);
    QVERIFY(!html.contains("<img"));
    QVERIFY(!html.contains("前端偏置"));
    // Sections with nothing to say are left out, the signature lines never.
    for (const char* text : {"传感器与现场", "链路事件", "批号"})
        QVERIFY2(!html.contains(QString::fromUtf8(text)), text);
    QVERIFY(html.contains(QString::fromUtf8("客户签字")));

    // The page must name the zero of 500.0 mV and still list 677.0 as read, although the verdict
    // comes from the reduced 177 mV.
    const QString biased = recordToHtml(biasedRecord());
    for (const char* text : {"以 500.0 mV 为零点", "677.0", "应答不完整", "良好"})
        QVERIFY2(biased.contains(QString::fromUtf8(text)), text);
}

void TestRecord::documentNumbers_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("number");
    QTest::newRow("serial number") << "SN 2024-0117"
                                   << "PHC-20261218-052311-SN2024-0117";
    QTest::newRow("port") << "COM4"
                          << "PHC-20261218-052311-COM4";
    // Without a tag the hyphen before it goes too, so the number does not end in one.
    QTest::newRow("none") << ""
                          << "PHC-20261218-052311";
    // Chinese characters, the slash and the colon are dropped, not replaced, while the hyphen
    // inside stays: "PT-101A".
    QTest::newRow("only what a file name takes") << "位号/PT-101:A"
                                                 << "PHC-20261218-052311-PT-101A";
    QTest::newRow("long tag cut") << QString(40, u'x')
                                  << "PHC-20261218-052311-" + QString(24, u'x');
}

void TestRecord::documentNumbers() {
    QFETCH(QString, tag);
    // The 900 ms must be cut off, not rounded: 05:23:11.900 gives 052311. The time is local, so
    // the expected digits are the same in whatever time zone the test runs.
    const QDateTime at(QDate(2026, 12, 18), QTime(5, 23, 11, 900));
    QTEST(documentNumber(at, tag), "number");
}

// The class with Q_OBJECT sits in this source file, so its moc output has to be included here,
// after the class, for the program to link.
QTEST_MAIN(TestRecord)
#include "tst_record.moc"
