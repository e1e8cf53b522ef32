#pragma once

// Records for the library's tests: a sensor's visits over two years, and writing a record's
// two files as the tool does.

#include "commissioning/commissioningrecord.h"
#include "commissioning/recordhtml.h"
#include "records/entry.h"

#include <QDir>
#include <QFile>

namespace phcom::test {

// Visit n (1 to 4) of the electrode on FIT-101 (Plant A, Site North; the fourth at Site South
// by Li Na), its slope falling 98, 96.5, 94.8, 88 % (good, good, clean or check, replace); visit
// 5: TIC-7 of 华东水务, 99 %, by Li Na, the newest. Larger n: further made-up sensors.
inline commissioning::Record visit(int n) {
    using namespace commissioning;
    static const QDate days[] = {QDate(2024, 3, 10), QDate(2024, 9, 12), QDate(2025, 3, 15),
                                 QDate(2025, 9, 20), QDate(2025, 10, 5)};
    static const double slopes[] = {98, 96.5, 94.8, 88, 99};
    static const double offsets[] = {2.5, 4, 6.5, 9, 1.5};
    const int i = (n - 1) % 5;
    Record r;
    r.startedAt = QDateTime(days[i].addDays((n - 1) / 5), QTime(12, 0), Qt::UTC);
    r.endedAt = r.startedAt.addSecs(1800 + n);
    r.toolVersion = QStringLiteral("1.0");
    r.port = QStringLiteral("COM3");
    r.portDevice = QStringLiteral("/dev/ttyUSB0");
    r.baudRate = 9600;
    r.framing = QStringLiteral("8N1");
    if (n <= 4)
        r.identity = {QStringLiteral("PH-8012"), QStringLiteral("FIT-101"),
                      QStringLiteral("Plant A"),
                      n == 4 ? QStringLiteral("Site South") : QStringLiteral("Site North"),
                      n == 4 ? QStringLiteral("Li Na") : QStringLiteral("Zhang Wei")};
    else if (n == 5)
        r.identity = {QStringLiteral("PH-8012"), QStringLiteral("TIC-7"),
                      QStringLiteral("华东水务"), QStringLiteral("二号沉淀池"),
                      QStringLiteral("Li Na")};
    else
        r.identity = {QStringLiteral("PH-8012"), QStringLiteral("S-%1").arg(n % 97),
                      QStringLiteral("Customer %1").arg(n % 13),
                      QStringLiteral("Site %1").arg(n % 29), QStringLiteral("Tech %1").arg(n % 7)};
    r.addressBefore = 1;
    r.calibrationStart.registers = {10000, 0, 10000};
    r.calibrationEnd.registers = {10000 + 10 * n, n, 10000 - 5 * n};
    r.writes.push_back(
        {r.startedAt.addSecs(300), Parameter::NeutralOffset, n, ReplyVerdict::Confirmed, n});
    const double s = slopes[i] / 100 * kNernstSlopeAt25C;
    std::vector<BufferReading> buffers;
    for (double ph : {4.01, 7.00, 10.01})
        buffers.push_back({{ph, 30 + offsets[i] - s * (ph - 7)}, false});
    r.electrodeChecks.push_back(makeElectrodeCheck(r.startedAt.addSecs(600), buffers, 25, {}, 30));
    r.electrodeChecks.back().lots = {QStringLiteral("L4-%1").arg(n), QString(), QString()};
    r.statistics = LinkStatistics{100 + n, 99 + n, 1, 0, 0, 0, 0, 18.5, 40.0};
    return r;
}

inline records::Entry visitEntry(int n) {
    const commissioning::Record r = visit(n);
    return records::entryOf(r, commissioning::recordToJson(r),
                            QStringLiteral("/records/visit-%1.json").arg(n));
}

// Writes `record` as <folder>/<base>.json and <base>.html; the JSON's path.
inline QString writeRecordFiles(const QString& folder, const QString& base,
                                const commissioning::Record& record) {
    QDir().mkpath(folder);
    const QString json = QDir(folder).filePath(base + QStringLiteral(".json"));
    QFile j(json);
    QFile h(QDir(folder).filePath(base + QStringLiteral(".html")));
    if (j.open(QIODevice::WriteOnly))
        j.write(commissioning::recordToJson(record));
    if (h.open(QIODevice::WriteOnly))
        h.write(commissioning::recordToHtml(record).toUtf8());
    return json;
}

} // namespace phcom::test
