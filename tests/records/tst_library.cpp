// The local records library: what a record's entry holds after the database, importing a
// folder, databases that are not ours, rebuilding, the list's filters and a sensor's history
// with its estimate.

#include "commissioning/samplerecord.h"
#include "records/history.h"
#include "records/library.h"
#include "tests/records/recordfiles.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace phcom;
using namespace phcom::commissioning;
using namespace phcom::records;

// Test data columns are stored in QVariant, so a type used with addColumn and QFETCH has to be
// declared to Qt's type system, at global scope.
Q_DECLARE_METATYPE(phcom::records::Filter)
Q_DECLARE_METATYPE(std::vector<phcom::records::CheckPoint>)

namespace {

// Starts from a default Filter, so a data row states only the fields it sets. The plain function
// pointer accepts lambdas without captures only.
Filter with(void (*set)(Filter&)) {
    Filter f;
    set(f);
    return f;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test builds its own temporary folder and library, so none relies on what another left
// behind. A slot ending in _data supplies the rows for the slot of the same name.
class TestLibrary : public QObject {
    Q_OBJECT

  private slots:
    // The sample record has every field the guide fills: each one comes back out of the
    // database as the record's files have it.
    void everyFieldRoundTrips() {
        QTemporaryDir dir;
        const Record record = sampleRecord();
        // Guards the test itself: if the sample lost one of these fields, the comparisons below
        // would compare empty with empty and prove nothing.
        QVERIFY(!record.identity.customer.isEmpty() && record.addressAfter && record.statistics &&
                !record.electrodeChecks.empty() && !record.electrodeChecks.back().lots.empty() &&
                !record.writes.empty() && !record.linkEvents.empty());
        const QString json = test::writeRecordFiles(dir.path(), QStringLiteral("a"), record);

        QString why;
        const auto entry = readRecordFiles(json, &why);
        QVERIFY2(entry, qPrintable(why));
        QCOMPARE(entry->jsonSha256, sha256Hex(fileBytes(json)));
        // Only the JSON path was passed in, so the HTML must have been found beside it under the
        // same base name.
        QCOMPARE(entry->htmlSha256, sha256Hex(fileBytes(dir.filePath("a.html"))));
        QCOMPARE(entry->identity, record.identity);
        QCOMPARE(entry->calibrationStart, record.calibrationStart);
        QCOMPARE(entry->calibrationEnd, record.calibrationEnd);
        QCOMPARE(entry->electrodeChecks, record.electrodeChecks);
        QCOMPARE(entry->writes, record.writes);
        QCOMPARE(entry->addressAfter, record.addressAfter);
        QCOMPARE(entry->linkLosses, 1);

        Library library;
        // Nothing has made the folder lib yet: open() has to create it.
        QVERIFY2(library.open(dir.filePath("lib/records.sqlite")),
                 qPrintable(library.errorString()));
        QVERIFY(library.add(*entry));
        QVERIFY(!library.add(*entry)); // once only
        QCOMPARE(library.count(), 1);
        const auto back = library.find(entry->document);
        QVERIFY(back);
        // These single comparisons name the field that differs; the comparison of whole entries
        // after them covers the rest but would only say that something is wrong.
        QCOMPARE(back->startedAt, record.startedAt);
        QCOMPARE(back->endedAt, record.endedAt);
        QCOMPARE(back->statistics, record.statistics);
        QVERIFY(*back == *entry);
        // A prefix of the document number finds it as well.
        QVERIFY(library.find(entry->document.left(10)));

        // Times are kept with their offset from UTC.
        QSqlQuery q(library.database());
        // QDateTime compares instants, so the checks above would not notice a lost offset. The
        // stored text is looked at instead: it has to end in Z or in an offset such as +08:00, and
        // a bare 12:00:00 fails.
        QVERIFY(q.exec("SELECT started_at FROM phcom_records") && q.next());
        QVERIFY2(q.value(0).toString().contains(QRegularExpression("([+-]\\d\\d:\\d\\d|Z)$")),
                 qPrintable(q.value(0).toString()));
    }

    // A folder as it comes: records, the same record again under another name, a cut-off file,
    // someone else's JSON, a FIFO where a record was expected. Importing twice adds nothing.
    void importFolder_data() {
        QTest::addColumn<QStringList>("files"); // name:kind
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QStringList>("refused"); // name:part of the reason
        QTest::newRow("good") << QStringList{"a.json:record1", "sub/b.json:record2"} << 2 << 0
                              << QStringList{};
        // The same record under a second name counts as skipped, not as refused: one added, one
        // skipped.
        QTest::newRow("duplicate")
            << QStringList{"a.json:record1", "copy.json:record1"} << 1 << 1 << QStringList{};
        // The expected reason says "damaged". The file holds the first 200 bytes of a real record,
        // so its JSON breaks off.
        QTest::newRow("damaged") << QStringList{"a.json:record1", "cut.json:damaged"} << 1 << 0
                                 << QStringList{"cut.json:已损坏"};
        // Whole JSON that is no record gets a reason of its own, "not a commissioning record", so
        // that a user can tell it from a damaged one.
        QTest::newRow("foreign") << QStringList{"other.json:foreign", "a.json:record2"} << 1 << 0
                                 << QStringList{"other.json:不是调试记录"};
        QTest::newRow("fifo") << QStringList{"pipe.json:fifo"} << 0 << 0
                              << QStringList{"pipe.json:FIFO"};
        // The text file has the same content as the foreign JSON above, yet it is neither refused
        // nor counted: the file name decides what is looked at.
        QTest::newRow("other files ignored")
            << QStringList{"a.json:record1", "notes.txt:foreign"} << 1 << 0 << QStringList{};
    }
    void importFolder() {
        QFETCH(QStringList, files);
        QFETCH(int, added);
        QFETCH(int, skipped);
        QFETCH(QStringList, refused);
        QTemporaryDir dir;
        const QString folder = dir.filePath("records");
        for (const QString& f : files) {
            const QString name = f.section(u':', 0, 0);
            const QString kind = f.section(u':', 1);
            const QString path = QDir(folder).filePath(name);
            // Makes the records folder itself as well as subfolders such as sub, which shows that
            // the import goes down into them.
            QDir().mkpath(QFileInfo(path).absolutePath());
            if (kind == QLatin1String("fifo")) {
                // Opening a FIFO for plain reading waits for a writer, and none ever comes here:
                // the import must refuse it without blocking, or the test would hang.
                QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                continue;
            }
            QByteArray bytes;
            // The last character of the kind is the visit's number, so record2 writes visit(2).
            // Only a single digit is read.
            if (kind.startsWith(QLatin1String("record")))
                bytes = recordToJson(test::visit(kind.right(1).toInt()));
            else if (kind == QLatin1String("damaged"))
                bytes = recordToJson(test::visit(3)).left(200);
            else
                bytes = R"({"name": "not ours", "version": 3})";
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
        }
        Library library;
        QVERIFY(library.open(dir.filePath("records.sqlite")));
        // The full name is needed: inside the class, importFolder alone would find this test slot
        // and not the library's function.
        ImportReport report = phcom::records::importFolder(library, folder);
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QCOMPARE(report.added, added);
        QCOMPARE(report.skipped, skipped);
        // Comparing the sizes first ends the test on a mismatch, so the index below stays within
        // report.refused.
        QCOMPARE(report.refused.size(), refused.size());
        for (qsizetype i = 0; i < refused.size(); ++i) {
            QCOMPARE(QFileInfo(report.refused[i].path).fileName(), refused[i].section(u':', 0, 0));
            QVERIFY2(report.refused[i].reason.contains(refused[i].section(u':', 1)),
                     qPrintable(report.refused[i].reason));
        }
        QCOMPARE(library.count(), added);

        // What was added the first time is now skipped too: the duplicate row gives 0 added and 1
        // + 1 = 2 skipped. Refused files do not enter this sum.
        report = phcom::records::importFolder(library, folder);
        QCOMPARE(report.added, 0);
        QCOMPARE(report.skipped, added + skipped);
        QCOMPARE(library.count(), added);
    }

    // A file at the library's place that is not a library of ours is said and left as it was;
    // a rebuild keeps it aside and makes the library from the records folder.
    void notOurDatabase_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("damaged") << "garbage"
                                 << "已损坏";
        // The reason reads "not phcom's record library": a sound SQLite file with someone else's
        // table in it.
        QTest::newRow("foreign sqlite") << "foreign"
                                        << "不是 phcom 的记录库";
        // The reason reads "newer than this tool's (1)"; the test raises the stored version to 2
        // to get it.
        QTest::newRow("newer schema") << "newer"
                                      << "比本工具（1）新";
    }
    void notOurDatabase() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath("records.sqlite");
        if (kind == QLatin1String("garbage")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else {
            // A named connection leaves Qt's default connection alone.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            if (kind == QLatin1String("foreign"))
                QVERIFY(q.exec("CREATE TABLE invoices (id INTEGER)"));
            else {
                // Library lays down the real schema first; the maker connection, open on the same
                // file, then changes only the version number.
                Library made;
                QVERIFY(made.open(path));
                QVERIFY(q.exec("UPDATE phcom_schema SET version = 2"));
            }
            db.close();
            // removeDatabase() expects that no QSqlDatabase object still uses the connection, so
            // db is emptied first.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("maker");
        }
        const QByteArray before = fileBytes(path);

        {
            // The scope destroys the library before the bytes are compared, so a write made while
            // closing would be noticed as well.
            Library library;
            QVERIFY(!library.open(path));
            QVERIFY2(library.errorString().contains(said), qPrintable(library.errorString()));
        }
        QCOMPARE(fileBytes(path), before);

        const QString folder = dir.filePath("docs");
        test::writeRecordFiles(folder, QStringLiteral("one"), test::visit(1));
        QString keptAs;
        // keptAs receives the path of the file set aside. Its bytes must equal those read before,
        // while the old path now opens as a library with the one record from the folder.
        const ImportReport report = rebuild(path, {folder}, &keptAs);
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QCOMPARE(report.added, 1);
        QCOMPARE(fileBytes(keptAs), before);
        Library library;
        QVERIFY2(library.open(path), qPrintable(library.errorString()));
        QCOMPARE(library.count(), 1);
    }

    // A record saved enters the library; when the library cannot take it, the reason is said
    // once and the file at the library's place is left alone.
    void enterSavedRecord() {
        QTemporaryDir dir;
        // Set before anything asks for defaultLibraryPath(), because this test deletes and
        // overwrites the file there.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        const QString json = test::writeRecordFiles(dir.filePath("docs"), "r", test::visit(2));
        QStringList said;
        setFailureReporter([&said](const QString& reason) { said << reason; });
        // An empty string means that the record was entered; the reporter must stay silent then.
        QCOMPARE(enterSaved(dir.filePath("docs/r.html"), json), QString());
        QVERIFY(said.isEmpty());
        {
            Library library;
            QVERIFY(library.open(defaultLibraryPath()));
            QCOMPARE(library.count(), 1);
            QCOMPARE(library.list().front().htmlPath,
                     QFileInfo(dir.filePath("docs/r.html")).absoluteFilePath());
        }
        QFile::remove(defaultLibraryPath());
        QFile garbage(defaultLibraryPath());
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(2048, 'z'));
        garbage.close();
        const QString reason = enterSaved(dir.filePath("docs/r.html"), json);
        // One comparison checks two things: the reporter was called exactly once, and with the
        // same text that enterSaved() returned.
        QCOMPARE(said, QStringList{reason});
        QVERIFY2(reason.contains("已损坏"), qPrintable(reason));
        QCOMPARE(fileBytes(defaultLibraryPath()), QByteArray(2048, 'z'));
        // The reporter holds a reference to the local list said, so it is replaced before that
        // list goes away.
        setFailureReporter({});
    }

    void listFilters_data() {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QStringList>("serials"); // newest first
        // test::visit(n): FIT-101 visits 1..4 at Plant A / Site North (visit 4 at Site South),
        // TIC-7 visit 5 for another customer; see recordfiles.h.
        QTest::newRow("all") << Filter{}
                             << QStringList{"TIC-7", "FIT-101", "FIT-101", "FIT-101", "FIT-101"};
        QTest::newRow("tag, any case, part")
            << with([](Filter& f) { f.tag = "fit-1"; })
            << QStringList{"FIT-101", "FIT-101", "FIT-101", "FIT-101"};
        QTest::newRow("customer") << with([](Filter& f) { f.customer = "水务"; })
                                  << QStringList{"TIC-7"};
        QTest::newRow("site") << with([](Filter& f) { f.site = "south"; })
                              << QStringList{"FIT-101"};
        // Matches Li Na, who made visits 4 and 5, and not Zhang Wei.
        QTest::newRow("technician")
            << with([](Filter& f) { f.technician = "li"; }) << QStringList{"TIC-7", "FIT-101"};
        // Visits 3, 4 and 5 fall in 2025; visit 2, of 12 September 2024, is the last one left out.
        QTest::newRow("from") << with([](Filter& f) { f.from = QDate(2025, 1, 1); })
                              << QStringList{"TIC-7", "FIT-101", "FIT-101"};
        QTest::newRow("range") << with([](Filter& f) {
            f.from = QDate(2024, 1, 1);
            f.to = QDate(2024, 6, 30);
        }) << QStringList{"FIT-101"};
        // Only visit 4, with its slope at 88 %, has this verdict.
        QTest::newRow("verdict") << with([](Filter& f) { f.verdict = Verdict::Replace; })
                                 << QStringList{"FIT-101"};
        // Unescaped, % would match every tag and return all five visits; no serial number contains
        // the character itself, so the list must be empty.
        QTest::newRow("LIKE's own characters taken as such")
            << with([](Filter& f) { f.tag = "%"; }) << QStringList{};
        QTest::newRow("no match") << with([](Filter& f) { f.customer = "nobody"; })
                                  << QStringList{};
    }
    void listFilters() {
        QFETCH(Filter, filter);
        QFETCH(QStringList, serials);
        QTemporaryDir dir;
        Library library;
        QVERIFY(library.open(dir.filePath("records.sqlite")));
        // Entered oldest first, so the newest-first order expected below has to come from list()
        // and not from the order of entry.
        for (int n = 1; n <= 5; ++n)
            QVERIFY(library.add(test::visitEntry(n)));
        QStringList got;
        for (const Entry& e : library.list(filter))
            got << e.identity.serialNumber;
        QCOMPARE(got, serials);
    }

    void sensorHistory() {
        QTemporaryDir dir;
        Library library;
        QVERIFY(library.open(dir.filePath("records.sqlite")));
        // Entered out of order so that a missing sort shows. Visit 5 belongs to TIC-7 and must not
        // appear in this sensor's history, which leaves four; the lookup in small letters must
        // still find FIT-101.
        for (int n : {4, 2, 5, 1, 3})
            QVERIFY(library.add(test::visitEntry(n)));
        const History h = historyOf("FIT-101", library.sensor("fit-101"));
        QCOMPARE(h.checks.size(), std::size_t(4));
        QCOMPARE(h.calibrations.size(), std::size_t(4));
        for (std::size_t i = 1; i < h.checks.size(); ++i)
            QVERIFY(h.checks[i - 1].time < h.checks[i].time);
        QCOMPARE(h.checks.front().slopePercent,
                 test::visit(1).electrodeChecks.front().outcome.result->slopePercent);
        // The history takes the calibration as the visit left it: visit 4 ends with registers
        // 10040, 4 and 9980, whereas each visit starts with 10000, 0 and 10000.
        QCOMPARE(h.calibrations.back().calibration, test::visit(4).calibrationEnd);
    }

    // The estimate of the day the slope's line crosses 90 %.
    void estimate_data() {
        QTest::addColumn<QList<double>>("days");    // of each check from 1 Jan 2024
        QTest::addColumn<QList<double>>("percent"); // its slope
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("crossingDay"); // -1: none
        QTest::addColumn<double>("spreadAtLeast");
        using K = Estimate::Kind;
        // 1 % a quarter from 98 %: 90 % at 8 quarters.
        QTest::newRow("declining")
            << QList<double>{0, 91.3125, 182.625, 273.9375} << QList<double>{98, 97, 96, 95}
            << int(K::Crossing) << 730.5 << 0.0;
        // The same line with one point dropped and the rest shuffled must give the same day, so
        // the estimate may not rely on the order of its input.
        QTest::newRow("declining, unordered")
            << QList<double>{182.625, 0, 273.9375} << QList<double>{96, 98, 95} << int(K::Crossing)
            << 730.5 << 0.0;
        QTest::newRow("flat") << QList<double>{0, 100, 200, 300} << QList<double>{97, 97, 97, 97}
                              << int(K::NoDecline) << -1.0 << 0.0;
        QTest::newRow("rising") << QList<double>{0, 100, 200} << QList<double>{94, 96, 98}
                                << int(K::NoDecline) << -1.0 << 0.0;
        // Two checks give no estimate however steep the fall; the row above with three does.
        QTest::newRow("too few") << QList<double>{0, 300} << QList<double>{99, 91} << int(K::TooFew)
                                 << -1.0 << 0.0;
        QTest::newRow("none") << QList<double>{} << QList<double>{} << int(K::TooFew) << -1.0
                              << 0.0;
        // A least-squares line through these points falls only from 95.4 to 95.0 %, while single
        // checks lie up to 3.3 off it. So slight a fall within such scatter must not yield a date,
        // and the spread must come out at 2 or more.
        QTest::newRow("noisy") << QList<double>{0, 60, 120, 180, 240}
                               << QList<double>{97, 92, 98, 93, 96} << int(K::NoDecline) << -1.0
                               << 2.0;
        // With no time between the checks a line has no slope to compute, although the values
        // fall; the answer must be NoDecline without a date.
        QTest::newRow("same day") << QList<double>{10, 10, 10} << QList<double>{97, 95, 93}
                                  << int(K::NoDecline) << -1.0 << 0.0;
        // Already below: the line crossed before the last check.
        QTest::newRow("already below")
            << QList<double>{0, 365.25, 730.5} << QList<double>{94, 89, 84} << int(K::Crossing)
            << 292.2 << 0.0;
    }
    void estimate() {
        QFETCH(QList<double>, days);
        QFETCH(QList<double>, percent);
        QFETCH(int, kind);
        QFETCH(double, crossingDay);
        QFETCH(double, spreadAtLeast);
        const QDateTime origin(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        std::vector<CheckPoint> checks;
        // Fractions of a day are kept by going through milliseconds: 91.3125 days is 91 days and
        // 7.5 hours.
        for (qsizetype i = 0; i < days.size(); ++i)
            checks.push_back(
                {origin.addMSecs(qint64(days[i] * 86400000.0)), "d", percent[i], 0, 0, {}});
        const Estimate e = estimateCrossing(checks);
        QCOMPARE(int(e.kind), kind);
        // The number of checks is reported even when there are too few for an estimate, or none.
        QCOMPARE(e.checks, int(days.size()));
        QVERIFY(e.spreadPercent >= spreadAtLeast);
        // A negative day in the row stands for no crossing, and the date must then be invalid.
        // Otherwise it may be off by less than half a day, which leaves room for rounding.
        if (crossingDay < 0)
            QVERIFY(!e.crossing.isValid());
        else
            QVERIFY2(std::abs(origin.msecsTo(e.crossing) / 86400000.0 - crossingDay) < 0.5,
                     qPrintable(e.crossing.toString(Qt::ISODate)));
    }
};

// Creates the application object before the slots run; Qt needs one to load its SQL drivers. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
