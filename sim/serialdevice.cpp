/*
 * Opens a serial device in raw mode at a given rate, closing it again with errno preserved when
 * either setting fails.
 */
#include "sim/serialdevice.h"

#include "platform/termios2.h"
#include "sim/pty.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace phcom::sim {

int openSerialDevice(const std::string& path, int baud) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!makeRaw(fd) || !setTerminalRate(fd, baud)) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace phcom::sim
