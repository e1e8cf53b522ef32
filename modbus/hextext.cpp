/*
 * Turns bytes into spaced hexadecimal text and back. Both writeHex() forms and hexText() go
 * through the one write() template, so the layout is the same for char and char16_t; its output
 * must fill exactly what hexLength() counts, because nothing here checks for room. parseHex() is
 * the way back and accepts the text of all three forms, since it skips blanks wherever they stand.
 */
#include "modbus/hextext.h"

namespace phcom::modbus {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

template <typename Char> Char* write(Char* out, std::span<const std::uint8_t> bytes, HexForm form) {
    bool first = true;
    for (std::uint8_t b : bytes) {
        // For the bytes 01 03, Plain gives 5 characters, Echo and Dump 6 each.
        if (form == HexForm::Dump || (form == HexForm::Plain && !first))
            *out++ = Char(' ');
        *out++ = Char(kDigits[b >> 4]);
        *out++ = Char(kDigits[b & 0x0F]);
        if (form == HexForm::Echo)
            *out++ = Char(' ');
        first = false;
    }
    return out;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

char* writeHex(char* out, std::span<const std::uint8_t> bytes, HexForm form) {
    return write(out, bytes, form);
}

char16_t* writeHex(char16_t* out, std::span<const std::uint8_t> bytes, HexForm form) {
    return write(out, bytes, form);
}

std::string hexText(std::span<const std::uint8_t> bytes, HexForm form) {
    std::string text(hexLength(bytes.size(), form), ' ');
    write(text.data(), bytes, form);
    return text;
}

std::optional<std::vector<std::uint8_t>> parseHex(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        const std::string_view group = text.substr(i, end - i);
        if (group.size() > 1 && group.size() % 2 != 0)
            return std::nullopt;
        // Checking the whole group first keeps the -1 of digitValue() out of the conversions
        // below.
        for (char c : group)
            if (digitValue(c) < 0)
                return std::nullopt;
        if (group.size() == 1)
            out.push_back(static_cast<std::uint8_t>(digitValue(group[0])));
        // The bound skips a one-digit group, already stored above; "0a1F" gives 0x0A, then 0x1F.
        for (std::size_t k = 0; k + 1 < group.size(); k += 2)
            out.push_back(
                static_cast<std::uint8_t>(digitValue(group[k]) << 4 | digitValue(group[k + 1])));
        i = end;
    }
    return out;
}

} // namespace phcom::modbus
