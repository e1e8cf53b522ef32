// The records library at the scale of a service company's years: importing 1,000 records from
// their JSON files, and a filtered list and a sensor's history over 10,000 records.
//
// Each figure is measured beside its floor in the same run, the two alternating round by round
// so that the machine's load falls on both alike:
//   import   the floor is reading, hashing and decoding the same files without the database
//            (what an import cannot avoid); the ratio is what the database adds.
//   list     the floor is the bare SQL query selecting the same rows' keys; the ratio is what
//            decoding the entries adds.
//   history  the same, for one sensor's records, with the estimate computed.
// The load average is printed before and after each.
//
//   bench-records [ROUNDS]

#include "bench/benchutil.h"
#include "records/history.h"
#include "records/library.h"
#include "tests/records/recordfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0).toDouble() : -1;
}

double msSince(std::int64_t startNs) {
    return double(bench::nowNs() - startNs) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    using namespace phcom::records;

    QTemporaryDir work;
    const QString folder = QDir(work.path()).filePath(QStringLiteral("records"));
    for (int n = 1; n <= 1000; ++n)
        phcom::test::writeRecordFiles(folder, QStringLiteral("r%1").arg(n, 4, 10, QLatin1Char('0')),
                                      phcom::test::visit(n));

    // Import of 1,000 records.
    std::vector<double> floorMs, importMs;
    double load0 = loadAverage();
    for (int r = 0; r < rounds; ++r) {
        std::int64_t t = bench::nowNs();
        int read = 0;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.json")})) {
            QString why;
            read += readRecordFiles(QDir(folder).filePath(name), &why) ? 1 : 0;
        }
        floorMs.push_back(msSince(t));
        if (read != 1000) {
            std::fprintf(stderr, "bench-records: read %d of 1000\n", read);
            return 1;
        }

        const QString path = QDir(work.path()).filePath(QStringLiteral("import-%1.sqlite").arg(r));
        Library library;
        if (!library.open(path)) {
            std::fprintf(stderr, "bench-records: %s\n", qPrintable(library.errorString()));
            return 1;
        }
        t = bench::nowNs();
        const ImportReport report = importFolder(library, folder);
        importMs.push_back(msSince(t));
        if (report.added != 1000) {
            std::fprintf(stderr, "bench-records: imported %d of 1000\n", report.added);
            return 1;
        }
    }
    bench::printSummary("records.import1000.floor", floorMs, "ms");
    bench::printSummary("records.import1000", importMs, "ms");
    std::printf("RATIO records.import1000/floor %.2f load=%.2f-%.2f\n",
                bench::summarize(importMs).median / bench::summarize(floorMs).median, load0,
                loadAverage());

    // A library of 10,000 records.
    Library library;
    if (!library.open(QDir(work.path()).filePath(QStringLiteral("big.sqlite")))) {
        std::fprintf(stderr, "bench-records: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    std::vector<Entry> entries;
    for (int n = 1; n <= 10000; ++n)
        entries.push_back(phcom::test::visitEntry(n));
    std::int64_t t = bench::nowNs();
    library.addAll(entries);
    bench::printValue("records.add10000", msSince(t), "ms");

    Filter filter;
    filter.customer = QStringLiteral("Customer 3");
    filter.verdict = phcom::commissioning::Verdict::Replace;
    const QString tag = QStringLiteral("S-5");
    std::vector<double> listFloor, listMs, historyFloor, historyMs;
    std::size_t listed = 0, checks = 0;
    QString estimate;
    load0 = loadAverage();
    for (int r = 0; r < rounds * 4; ++r) {
        QSqlQuery q(library.database());
        t = bench::nowNs();
        q.exec(QStringLiteral("SELECT json_sha256 FROM phcom_records WHERE lower(customer) LIKE "
                              "'%customer 3%' AND verdict = 'replace' ORDER BY started_ms DESC"));
        while (q.next()) {
        }
        listFloor.push_back(msSince(t));
        t = bench::nowNs();
        listed = library.list(filter).size();
        listMs.push_back(msSince(t));

        t = bench::nowNs();
        q.exec(QStringLiteral("SELECT json_sha256 FROM phcom_records WHERE lower(serial) = 's-5' "
                              "ORDER BY started_ms"));
        while (q.next()) {
        }
        historyFloor.push_back(msSince(t));
        t = bench::nowNs();
        const History h = historyOf(tag, library.sensor(tag));
        const Estimate e = estimateCrossing(h.checks);
        checks = h.checks.size();
        estimate = estimateText(e);
        historyMs.push_back(msSince(t));
    }
    std::printf("INFO list of %zu records of 10000; history of %zu checks: %s\n", listed, checks,
                qPrintable(estimate));
    bench::printSummary("records.list10000.floor", listFloor, "ms");
    bench::printSummary("records.list10000", listMs, "ms");
    bench::printSummary("records.history10000.floor", historyFloor, "ms");
    bench::printSummary("records.history10000", historyMs, "ms");
    std::printf("RATIO records.list10000/floor %.2f records.history10000/floor %.2f "
                "load=%.2f-%.2f\n",
                bench::summarize(listMs).median / bench::summarize(listFloor).median,
                bench::summarize(historyMs).median / bench::summarize(historyFloor).median, load0,
                loadAverage());
    return 0;
}
