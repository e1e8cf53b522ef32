#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace phcom::numeric {

// What counts as a number in a box.
//
// A text is numeric when the whole of it, apart from blanks (spaces and tabs) around it,
// is one plain decimal number: an optional sign, digits with an optional decimal point
// and fraction (".5" and "5." included), and an optional exponent ("1e2", "2.5E-3").
// Only ASCII digits count. Nothing else is accepted: no hexadecimal prefixes ("0x10",
// "&H10"), no digit-group separators ("1,000"), no currency signs, no "inf" or "nan",
// no full-width digits, and no number picked out of other text ("12abc"). A number too
// large for a double (the 500-digit text, "1e400") is not numeric either; one too small
// (1e-400) reads as 0. The point is always ".", whatever the desktop's locale.
//
// value() and isNumeric() are one function: a text that passes always yields its value.
std::optional<double> value(QStringView text);
inline bool isNumeric(QStringView text) {
    return value(text).has_value();
}

// The integer part: the largest whole number not greater than v (-0.5 gives -1).
double intPart(double v);

// The nearest whole number, a half going to the even neighbour (2.5 gives 2, 3.5 gives 4).
double roundHalfEven(double v);

// A whole number that lies in 0 to 255, as a byte.
std::optional<quint8> toByte(double whole);
inline bool fitsByte(double whole) {
    return toByte(whole).has_value();
}

// A whole number, or nothing when v is not one or lies outside [lo, hi].
std::optional<int> toInt(double whole, int lo, int hi);

} // namespace phcom::numeric
