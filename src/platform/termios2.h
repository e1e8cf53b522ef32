#pragma once

// The line rate of a terminal as a number, through the kernel's termios2 (Linux). Unlike the
// Bnnn constants of <termios.h>, it sets and reads any rate, such as 14400. Plain C++ with
// no Qt, shared by the serial control and the virtual sensor.

#include <cstdint>

namespace phcom {

// What the kernel holds for a terminal: the control flags (CSIZE, CSTOPB, PARENB, ... as
// <termios.h> names them) and the input and output rates in bits per second.
struct TerminalLine {
    std::uint32_t cflag = 0;
    std::uint32_t inputRate = 0;
    std::uint32_t outputRate = 0;
};

// Reads the settings of terminal `fd` into `out`. Returns true; on failure (not a terminal,
// or not Linux) returns false with errno set.
bool readTerminalLine(int fd, TerminalLine& out);

// Sets the input and output rate of terminal `fd` to `baud`, a standard rate or not, leaving
// its other settings alone. Returns true; on failure (`baud` 0 or less, a driver that
// refuses, or not Linux) returns false with errno set.
bool setTerminalRate(int fd, int baud);

} // namespace phcom
