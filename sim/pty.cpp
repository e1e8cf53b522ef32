/*
 * Creates pseudo-terminal pairs and puts terminals into raw mode. A Pty owns both descriptors, and
 * -1 marks a side it does not hold. open() first closes what the object held and sets the members
 * only once both sides are ready, so a failed open() leaves it closed.
 */
#include "sim/pty.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace phcom::sim {

bool makeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // A blocking read returns as soon as one byte is there, with no timer running.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

Pty::Pty(Pty&& other) noexcept
    : master(std::exchange(other.master, -1)), slave(std::exchange(other.slave, -1)),
      slavePath(std::move(other.slavePath)) {}

Pty& Pty::operator=(Pty&& other) noexcept {
    if (this != &other) {
        close();
        // Leaving -1 behind keeps the destructor of the moved-from object from closing descriptors
        // that now belong here.
        master = std::exchange(other.master, -1);
        slave = std::exchange(other.slave, -1);
        slavePath = std::move(other.slavePath);
    }
    return *this;
}

Pty::~Pty() {
    close();
}

bool Pty::open() {
    close();
    // posix_openpt() rather than openpty(): <pty.h> would resolve to this directory's own
    // pty.h for everyone who has it on the include path.
    char name[PATH_MAX] = {};
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0)
        return false;
    int s = -1;
    if (grantpt(m) != 0 || unlockpt(m) != 0 || ptsname_r(m, name, sizeof name) != 0 ||
        (s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0 || !makeRaw(m) || !makeRaw(s)) {
        // close() may change errno, so the cause of the failure is kept across it for the caller.
        int err = errno;
        ::close(m);
        if (s >= 0)
            ::close(s);
        errno = err;
        return false;
    }
    master = m;
    slave = s;
    slavePath = name;
    return true;
}

void Pty::closeMaster() {
    if (master >= 0)
        ::close(master);
    master = -1;
}

void Pty::close() {
    closeMaster();
    if (slave >= 0)
        ::close(slave);
    slave = -1;
}

} // namespace phcom::sim
