// Fuzz target: arbitrary file contents into the CSV record reader.
#include "recording/csvrecord.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QByteArray>

#include <cmath>
#include <cstdint>

using namespace phcom::recording;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const RecordFile file = parseRecord(text);
    int last = 0;
    for (const int line : file.badLines) {
        fuzzCheck(line > last);
        last = line;
    }
    for (const RecordRow& row : file.rows) {
        for (const auto& v : {row.ph, row.mv, row.ad, row.fourth, row.responseMs})
            fuzzCheck(!v || std::isfinite(*v));
        // A row read back is written as a line that reads as the same line again.
        const QByteArray line = formatRecordLine(row);
        const auto again = parseRecordLine(line);
        fuzzCheck(again.has_value());
        fuzzCheck(formatRecordLine(*again) == line);
    }
    return 0;
}
