#include "sim/gateway.h"

#include "modbus/crc16.h"
#include "sim/pty.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <span>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace phcom::sim {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMbapHeader = 7;
constexpr std::size_t kMaxPdu = 253;

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) <= 0)
                return false;
            continue;
        }
        if (w <= 0)
            return false;
        data += w;
        n -= std::size_t(w);
    }
    return true;
}

struct MbapRequest {
    int client = -1;
    std::uint16_t transaction = 0;
    Bytes rtu; // unit id, PDU and CRC
};

} // namespace

Gateway::Gateway(GatewayMode mode, int replyTimeoutMs)
    : mode_(mode), replyTimeoutMs_(replyTimeoutMs) {}

Gateway::~Gateway() {
    stop();
}

std::string Gateway::url() const {
    return std::string(mode_ == GatewayMode::ModbusTcp ? "mbap://" : "tcp://") + host_ + ":" +
           std::to_string(port_);
}

bool Gateway::start(const std::string& host, int port, const std::string& devicePath) {
    host_ = host;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        lastError_ = "cannot listen on " + host + ": " + ::gai_strerror(rc);
        return false;
    }
    for (addrinfo* a = found; a && listenFd_ < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 8) == 0)
            listenFd_ = fd;
        else {
            lastError_ = errnoText("cannot listen on " + host + ":" + service);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0)
        return false;
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    lineFd_ = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lineFd_ < 0 || !makeRaw(lineFd_) || ::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        lastError_ = errnoText("cannot open the line " + devicePath);
        stop();
        return false;
    }
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Gateway::stop() {
    stopping_ = true;
    if (wakePipe_[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] auto n = ::write(wakePipe_[1], &c, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (int* fd : {&listenFd_, &lineFd_, &wakePipe_[0], &wakePipe_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void Gateway::run() {
    std::map<int, Bytes> clients; // socket, and what it sent that is not a whole ADU yet
    std::deque<MbapRequest> queue;
    std::optional<MbapRequest> pending;
    Clock::time_point pendingSince{};
    Bytes reply;
    int asker = -1; // the connection that sent last (RTU over TCP)

    const auto dropClient = [&](int fd) {
        ::close(fd);
        clients.erase(fd);
        std::erase_if(queue, [fd](const MbapRequest& r) { return r.client == fd; });
        if (pending && pending->client == fd)
            pending->client = -1; // its reply is read off the line and dropped
        if (asker == fd)
            asker = -1;
    };
    const auto sendNext = [&] {
        if (pending || queue.empty())
            return;
        pending = std::move(queue.front());
        queue.pop_front();
        reply.clear();
        pendingSince = Clock::now();
        ::tcflush(lineFd_, TCIFLUSH); // what the line brought since is nobody's reply
        writeAll(lineFd_, pending->rtu.data(), pending->rtu.size());
    };
    // The client's bytes as whole MBAP requests on the queue; false on a malformed header.
    const auto takeRequests = [&](int fd, Bytes& in) {
        while (in.size() >= kMbapHeader) {
            const std::uint16_t protocol = std::uint16_t(in[2] << 8 | in[3]);
            const std::size_t length = std::size_t(in[4] << 8 | in[5]);
            if (protocol != 0 || length < 2 || length > kMaxPdu + 1)
                return false;
            if (in.size() < 6 + length)
                return true;
            MbapRequest r{fd, std::uint16_t(in[0] << 8 | in[1]),
                          Bytes(in.begin() + 6, in.begin() + 6 + std::ptrdiff_t(length))};
            modbus::appendCrc(r.rtu);
            queue.push_back(std::move(r));
            in.erase(in.begin(), in.begin() + 6 + std::ptrdiff_t(length));
        }
        return true;
    };

    while (!stopping_) {
        std::vector<pollfd> fds{
            {wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}, {lineFd_, POLLIN, 0}};
        for (const auto& [fd, in] : clients)
            fds.push_back({fd, POLLIN, 0});
        int wait = -1;
        if (pending) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                pendingSince + std::chrono::milliseconds(replyTimeoutMs_) - Clock::now());
            wait = std::max(0, int(left.count()));
        }
        if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                clients[fd];
            }
        }
        if (fds[2].revents & POLLIN) {
            std::uint8_t buf[512];
            const ssize_t n = ::read(lineFd_, buf, sizeof buf);
            if (n > 0 && mode_ == GatewayMode::RtuOverTcp && asker >= 0)
                writeAll(asker, buf, std::size_t(n));
            else if (n > 0 && pending) {
                reply.insert(reply.end(), buf, buf + n);
                // The reply is the first frame that a valid CRC closes, whatever address it
                // comes from (the sensor answers an address change from its new address);
                // what comes before it is noise on the line.
                std::optional<std::size_t> from;
                std::size_t to = 0;
                for (std::size_t end = 4; !from && end <= reply.size(); ++end)
                    for (std::size_t i = 0; !from && i + 4 <= end; ++i)
                        if (modbus::crcOk(std::span(reply).subspan(i, end - i))) {
                            from = i;
                            to = end;
                        }
                if (!from && reply.size() > kMaxPdu + 3)
                    reply.clear(); // noise, and more than any reply: let it go
                if (from) {
                    reply.resize(to);
                    reply.erase(reply.begin(), reply.begin() + std::ptrdiff_t(*from));
                    if (pending->client >= 0) {
                        const std::size_t length = reply.size() - 2; // unit id and PDU
                        Bytes adu{std::uint8_t(pending->transaction >> 8),
                                  std::uint8_t(pending->transaction & 0xFF),
                                  0,
                                  0,
                                  std::uint8_t(length >> 8),
                                  std::uint8_t(length & 0xFF)};
                        adu.insert(adu.end(), reply.begin(), reply.end() - 2);
                        writeAll(pending->client, adu.data(), adu.size());
                    }
                    pending.reset();
                }
            }
        }
        for (std::size_t i = 3; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            std::uint8_t buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    dropClient(fd);
                continue;
            }
            if (mode_ == GatewayMode::RtuOverTcp) {
                asker = fd;
                writeAll(lineFd_, buf, std::size_t(n));
                continue;
            }
            Bytes& in = clients[fd];
            in.insert(in.end(), buf, buf + n);
            if (!takeRequests(fd, in))
                dropClient(fd);
        }
        if (pending && Clock::now() - pendingSince >= std::chrono::milliseconds(replyTimeoutMs_))
            pending.reset();
        sendNext();
    }
    for (const auto& [fd, in] : clients)
        ::close(fd);
}

} // namespace phcom::sim
