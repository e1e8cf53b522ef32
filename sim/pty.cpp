#include "pty.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <pty.h>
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
        master = std::exchange(other.master, -1);
        slave = std::exchange(other.slave, -1);
        slavePath = std::move(other.slavePath);
    }
    return *this;
}

Pty::~Pty() { close(); }

bool Pty::open() {
    close();
    char name[PATH_MAX] = {};
    int m = -1;
    int s = -1;
    if (openpty(&m, &s, name, nullptr, nullptr) != 0)
        return false;
    if (!makeRaw(m) || !makeRaw(s)) {
        int err = errno;
        ::close(m);
        ::close(s);
        errno = err;
        return false;
    }
    fcntl(m, F_SETFD, FD_CLOEXEC);
    fcntl(s, F_SETFD, FD_CLOEXEC);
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
