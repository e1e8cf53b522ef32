/*
 * Reads a number from typed text by a strict grammar, and rounds or narrows doubles to whole
 * numbers. value() checks every character itself and leaves only the conversion to
 * std::from_chars, which ignores the locale. The narrowing functions return nothing for a value
 * that does not fit, rather than clamping it.
 */
#include "sensor/numeric.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace phcom::numeric {

namespace {
bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

std::optional<double> value(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    // Scan the grammar and copy it into plain ASCII for from_chars (which takes no '+').
    std::string ascii;
    ascii.reserve(std::size_t(end - begin));
    qsizetype i = begin;
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-'))
            ascii += '-';
        ++i;
    }
    // Counts digits on both sides of the point, so ".5" and "5." pass while "." and a lone sign
    // are refused.
    int mantissaDigits = 0;
    while (i < end && isDigit(text[i])) {
        ascii += char(text[i++].unicode());
        ++mantissaDigits;
    }
    if (i < end && text[i] == QLatin1Char('.')) {
        ascii += '.';
        ++i;
        while (i < end && isDigit(text[i])) {
            ascii += char(text[i++].unicode());
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    bool negativeExponent = false;
    if (i < end && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ascii += 'e';
        ++i;
        if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ascii += char(text[i++].unicode());
        }
        int exponentDigits = 0;
        while (i < end && isDigit(text[i])) {
            ascii += char(text[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    // The scan stops at the first character outside the grammar: "12abc" stops after "12" and is
    // refused here.
    if (i != end)
        return std::nullopt;

    double v = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
    // from_chars gives the same error for too large and too small, so the exponent's sign tells
    // them apart: 1e-400 gives 0, 1e400 nothing.
    if (ec == std::errc::result_out_of_range)
        return negativeExponent ? std::optional<double>(0.0) : std::nullopt;
    if (ec != std::errc() || ptr != ascii.data() + ascii.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

double intPart(double v) {
    return std::floor(v);
}

double roundHalfEven(double v) {
    const double down = std::floor(v);
    const double diff = v - down;
    if (diff < 0.5)
        return down;
    if (diff > 0.5)
        return down + 1;
    // An exact half: 2.5 has down 2, even, and stays 2; -2.5 has down -3, odd, and gives -2.
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

std::optional<quint8> toByte(double whole) {
    // The range test is negated so that NaN, which fails every comparison, is refused before the
    // cast.
    if (!(whole >= 0 && whole <= 255) || whole != std::floor(whole))
        return std::nullopt;
    return quint8(whole);
}

std::optional<int> toInt(double whole, int lo, int hi) {
    if (!(whole >= lo && whole <= hi) || whole != std::floor(whole))
        return std::nullopt;
    return int(whole);
}

} // namespace phcom::numeric
