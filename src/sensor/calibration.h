#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace phcom {

// "#0.00" of value / 100 and "#0.0000" of value / 10000, for unsigned register values.
QString fixedPoint(quint16 value, int decimals);

// The calibration rows: 0 range scaling coefficient, 1 neutral offset, 2 alkaline range
// scaling coefficient. Read with function 3 from register 4 + row (counted from the
// start register the window shows); written with function 6 to registers 0x0A04 + row.
// Rows 0 and 2 carry the coefficient x 10000, row 1 the number itself.
namespace calibration {

constexpr int kRows = 3;
constexpr int kReadOffset = 4;
constexpr quint16 kWriteBase = 0x0A04;
constexpr int kDecimals = 4; // of a scaled row: register 10000 is 1.0000

constexpr bool isRow(int row) {
    return row >= 0 && row < kRows;
}
// Rows 0 and 2: the register holds the entry x 10000.
constexpr bool isScaled(int row) {
    return row == 0 || row == 2;
}
// The register a row is read from, counted from register 0.
constexpr quint16 readRegister(int row) {
    return quint16(kReadOffset + row);
}
// The register a write of a row goes to.
constexpr quint16 writeRegister(int row) {
    return quint16(kWriteBase + row);
}

// The register value a write of `entry` on `row` sends, or nothing when the entry is
// refused: beyond +-65535 as entered, or not fitting 16 bits once scaled and, when
// negative, taken as its two's complement. The arithmetic is single precision, as the
// sensor's own tooling does it.
std::optional<quint16> registerValue(int row, double entry);

// A register read on `row` as the window shows it: "#0.0000" of register / 10000 on rows 0
// and 2 (10000 shows 1.0000), the register in decimal on row 1; nothing for another row.
std::optional<QString> displayText(int row, quint16 reg);
// The same as a number: register / 10000 on rows 0 and 2, the register itself on row 1.
double displayValue(int row, quint16 reg);

// The range printed under a row as a hint for the operator (row 0 "0.2000-5.0000", row 1
// "0-250"; row 2, whose hint is hidden, takes row 0's). Nothing enforces it: a write
// outside it is still sent when registerValue() takes it.
struct Range {
    double low = 0;
    double high = 0;
    bool contains(double v) const { return v >= low && v <= high; }
};
Range printedRange(int row);

// registerValue() of an entry that stands for a 16-bit register as it is entered: nothing
// as well for a negative coefficient (rows 0 and 2: its two's complement is no
// coefficient) and for a number below -32768 (row 1: no 16-bit register holds it, signed
// or not). What is refused here is refused whatever the operator confirms.
std::optional<quint16> exactRegisterValue(int row, double entry);
// The entries that stand for a register of `row`: 0 to 6.5535 on rows 0 and 2, -32768 to
// 65535 on row 1.
Range registerRange(int row);

} // namespace calibration

} // namespace phcom
