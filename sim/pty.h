#pragma once

#include <string>

namespace phcom::sim {

// A pseudo-terminal with both sides in raw mode (no echo, no line editing, no CR/LF
// translation, no XON/XOFF), so that every byte written on one side arrives unchanged on
// the other. The slave side stays open through `slave`, so that the master side keeps
// working while a serial program closes and reopens the device.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slavePath;

    Pty() = default;
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    Pty(Pty&& other) noexcept;
    Pty& operator=(Pty&& other) noexcept;
    ~Pty();

    // Opens a new pair; returns false (and sets errno) on failure.
    bool open();
    // Closes both sides: the other end sees a hang-up.
    void close();
    // Closes only the master side: a program on the slave side sees a hang-up.
    void closeMaster();
    bool isOpen() const { return master >= 0; }
};

// Puts a terminal into raw mode, 8N1, no flow control. Returns false on failure.
bool makeRaw(int fd);

} // namespace phcom::sim
