// Fuzz target: arbitrary text into the numeric reading of a box.
#include "sensor/numeric.h"
#include "tests/fuzz/fuzzcheck.h"

#include <QString>
#include <cmath>

#include <cstdint>

using namespace phcom::numeric;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto v = value(text);
    fuzzCheck(v.has_value() == isNumeric(text));
    if (!v)
        return 0;
    fuzzCheck(std::isfinite(*v));
    const double whole = intPart(*v);
    fuzzCheck(whole == std::floor(whole) && whole <= *v && (whole == *v || *v < whole + 1));
    const double nearest = roundHalfEven(*v);
    fuzzCheck(nearest == std::floor(nearest) && std::abs(nearest - *v) <= 0.5);
    if (const auto b = toByte(whole))
        fuzzCheck(double(*b) == whole);
    // The text we would show for the value reads back as the same value.
    const auto again = value(QString::number(*v, 'g', 17));
    fuzzCheck(again && *again == *v);
    return 0;
}
