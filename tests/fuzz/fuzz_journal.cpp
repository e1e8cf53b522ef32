// Fuzz target: arbitrary file contents into the session journal reader.
#include "commissioning/commissioningrecord.h"
#include "commissioning/sessionjournal.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>

using namespace phcom::commissioning;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const JournalReading reading = SessionJournal::parse(text);
    fuzzCheck(reading.record.has_value());
    const Record& r = *reading.record;
    // Every number is within its range, whatever the file said.
    for (const Calibration* c : {&r.calibrationStart, &r.calibrationEnd})
        for (const auto& reg : c->registers)
            fuzzCheck(!reg || (*reg >= 0 && *reg <= 0xFFFF));
    fuzzCheck(!r.addressBefore || (*r.addressBefore >= 0 && *r.addressBefore <= 0xFF));
    fuzzCheck(!r.addressAfter || (*r.addressAfter >= 0 && *r.addressAfter <= 0xFF));
    fuzzCheck(r.baudRate >= 0);
    for (const WriteEntry& w : r.writes)
        fuzzCheck(w.registerValue >= 0 && w.registerValue <= 0xFFFF);
    if (r.statistics)
        fuzzCheck(r.statistics->requests >= 0 && r.statistics->noReply >= 0);
    for (const TrendPoint& p : r.trend)
        fuzzCheck((!p.ph || std::isfinite(*p.ph)) && (!p.mv || std::isfinite(*p.mv)));
    for (const TrendSpan& s : r.trendSpans) {
        fuzzCheck(s.count > 0 && s.from <= s.to);
        for (const TrendSpread* c : {&s.ph, &s.mv})
            fuzzCheck(c->count <= s.count && (c->count == 0 || c->min <= c->max));
    }
    // Skipped lines are numbered within the file, in order.
    if (r.journal) {
        int last = 0;
        for (const int line : r.journal->skippedLines) {
            fuzzCheck(line > last && line <= reading.lines);
            last = line;
        }
    }
    // What the reader gives, the record's JSON keeps.
    const auto again = recordFromJson(recordToJson(r));
    fuzzCheck(again.has_value());
    return 0;
}
