// Fuzz target: arbitrary file contents into the comm.set reader.
#include "tests/fuzz/fuzzcheck.h"
#include "transport/commset.h"

#include <QByteArray>

#include <cstdint>

using namespace phcom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CommSet::Contents c = CommSet::parse(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (c.status != CommSet::Status::Ok)
        return 0;
    // What the save button writes for these numbers reads back as the same numbers.
    const QByteArray line = QByteArray::number(c.port) + ',' + QByteArray::number(c.rate) + "\r\n";
    const CommSet::Contents again = CommSet::parse(line);
    fuzzCheck(again.status == CommSet::Status::Ok && again.port == c.port && again.rate == c.rate);
    return 0;
}
