#pragma once

// Small helpers shared by the virtual sensor's tests: hex text and byte frames, and the
// serial program's side of a line (what the tool opens).

#include "modbus/crc16.h"
#include "modbus/hextext.h"
#include "sim/slave.h"

#include <QString>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace phcom::simtest {

using sim::Bytes;

// "01 03 0A" -> bytes. Text that is not hexadecimal is a mistake in the test: it stops.
inline Bytes bytesOf(const QString& hex) {
    const std::optional<Bytes> bytes = modbus::parseHex(hex.toStdString());
    if (!bytes)
        qFatal("not hexadecimal: \"%s\"", qPrintable(hex));
    return *bytes;
}

// bytes -> "01 03 0A", for comparisons that print readably.
inline QString hexOf(const Bytes& bytes) {
    return QString::fromStdString(modbus::hexText(bytes));
}

// The bytes of `hex` with their CRC appended.
inline Bytes frameOf(const QString& hex) {
    Bytes f = bytesOf(hex);
    modbus::appendCrc(f);
    return f;
}

// The tool's side of the line: the device opened by path, as a serial program opens it.
class LinePort {
  public:
    LinePort() = default;
    explicit LinePort(const std::string& path) { open(path); }
    ~LinePort() { close(); }
    LinePort(const LinePort&) = delete;
    LinePort& operator=(const LinePort&) = delete;

    bool open(const std::string& path) {
        close();
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return fd_ >= 0;
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const Bytes& bytes) {
        return fd_ >= 0 && ::write(fd_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // What one read() returns once data is there (waiting up to `timeout` for it).
    Bytes readOnce(std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        Bytes out;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(timeout.count())) <= 0)
            return out;
        std::uint8_t buf[256];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0)
            out.assign(buf, buf + n);
        return out;
    }
    // Everything that can be read right now, without waiting.
    Bytes readAvailable() {
        Bytes out;
        std::uint8_t buf[256];
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0)
            out.insert(out.end(), buf, buf + n);
        return out;
    }
    // Reads until `count` bytes have come, waiting up to `timeout` for each piece.
    Bytes readExactly(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
        Bytes out;
        while (out.size() < count) {
            Bytes piece = readOnce(timeout);
            if (piece.empty())
                break;
            out.insert(out.end(), piece.begin(), piece.end());
        }
        return out;
    }
    // True when the other side has gone away (the line hung up).
    bool hungUp() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        if (p.revents & (POLLHUP | POLLERR))
            return true;
        std::uint8_t b;
        return ::read(fd_, &b, 1) <= 0 && errno != EAGAIN;
    }

  private:
    int fd_ = -1;
};

} // namespace phcom::simtest
