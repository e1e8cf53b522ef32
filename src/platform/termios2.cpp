#include "platform/termios2.h"

#include <cerrno>

#ifdef __linux__
// The kernel's struct termios2 and its requests. This header clashes with <termios.h>, which
// this file therefore does not include; the flag values are the same in both.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace phcom {

#ifdef __linux__

bool readTerminalLine(int fd, TerminalLine& out) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    out.cflag = tio.c_cflag;
    out.inputRate = tio.c_ispeed;
    out.outputRate = tio.c_ospeed;
    return true;
}

bool setTerminalRate(int fd, int baud) {
    if (baud <= 0) {
        errno = EINVAL;
        return false;
    }
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baud);
    tio.c_ospeed = static_cast<speed_t>(baud);
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

#else

bool readTerminalLine(int, TerminalLine&) {
    errno = ENOSYS;
    return false;
}

bool setTerminalRate(int, int) {
    errno = ENOSYS;
    return false;
}

#endif

} // namespace phcom
