#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace phcom::modbus {

// How bytes are laid out as text. Every byte is two uppercase hexadecimal digits ("0A",
// "FF"); the forms differ in where the spaces go:
enum class HexForm {
    Plain, // "01 03 06": one space between bytes
    Echo,  // "01 03 06 ": each byte followed by a space (the echo line of a request)
    Dump,  // " 01 03 06": each byte preceded by a space (the dump of received bytes)
};

// Returns the number of characters `count` bytes take in `form`.
constexpr std::size_t hexLength(std::size_t count, HexForm form) {
    if (count == 0)
        return 0;
    return form == HexForm::Plain ? 3 * count - 1 : 3 * count;
}

// Writes `bytes` as text in `form` at `out`, which must have room for
// hexLength(bytes.size(), form) characters; no terminating NUL is written. Returns the
// position after the last character written. The char16_t form fills UTF-16 text in place.
char* writeHex(char* out, std::span<const std::uint8_t> bytes, HexForm form);
char16_t* writeHex(char16_t* out, std::span<const std::uint8_t> bytes, HexForm form);

// Returns `bytes` as text in `form`.
std::string hexText(std::span<const std::uint8_t> bytes, HexForm form = HexForm::Plain);

// Reads text such as "01 03 0a" back into bytes. Bytes are separated by white space; a
// group of one digit is one byte ("1 3" is 01 03) and a longer group is read two digits at
// a time ("0103" is 01 03). Digits may be upper or lower case. Returns the bytes (none for
// empty or blank text); on failure (a character that is not a hexadecimal digit or white
// space, or a group of an odd number of digits above one) returns nothing.
std::optional<std::vector<std::uint8_t>> parseHex(std::string_view text);

} // namespace phcom::modbus
