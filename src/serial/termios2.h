#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/ioctl.h>
#include <termios.h>

namespace phcom {

// The kernel's struct termios2 (glibc does not declare it). It holds the line rate as a
// number, so that a rate without a Bxxx constant, such as 14400, can be read back.
struct Termios2 {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
static_assert(sizeof(Termios2) == 44, "struct termios2 of the kernel");

// Reads the terminal settings of fd; false when the driver refuses (errno tells why).
inline bool readTermios2(int fd, Termios2& out) {
    constexpr unsigned long kGetTermios2 = _IOR('T', 0x2A, Termios2);
    return ::ioctl(fd, kGetTermios2, &out) == 0;
}

} // namespace phcom
#endif
