#include "sim/gateway.h"

#include "modbus/crc16.h"
#include "modbus/rtureply.h"
#include "sim/pty.h"

#include <algorithm>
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
#include <utility>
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

// A connection and what it sent that is not a whole ADU yet.
struct Client {
    Bytes in;
    Clock::time_point lastHeard;
    int waiting = 0; // its requests queued or on the line
};

constexpr int kMaxWaitingPerClient = 8;

// Where the reply to `request` lies in what the line brought: [first, second). The reply is
// the frame the first bytes tell the length of, read against the request, once it is there
// with a valid CRC. Where they tell none, or the frame found there fails, the first run of
// bytes that a valid CRC closes is taken once the line is `quiet`, at its longest: a valid
// frame followed by 0x00 passes the CRC both with and without it. Nothing while the reply may
// still be coming.
std::optional<std::pair<std::size_t, std::size_t>> replyIn(const Bytes& line, const Bytes& request,
                                                           bool quiet) {
    modbus::Request asked{};
    std::copy_n(request.begin(), std::min(request.size(), asked.size()), asked.begin());
    const modbus::ReplyView view = modbus::parseReply(line, asked);
    if (view.complete && view.crcOk)
        return std::pair{view.noise, view.noise + view.length};
    if (!quiet)
        return std::nullopt;
    for (std::size_t end = 4; end <= line.size(); ++end)
        for (std::size_t from = 0; from + 4 <= end; ++from) {
            if (!modbus::crcOk(std::span(line).subspan(from, end - from)))
                continue;
            std::size_t longest = line.size();
            while (!modbus::crcOk(std::span(line).subspan(from, longest - from)))
                --longest;
            return std::pair{from, longest};
        }
    return std::nullopt;
}

} // namespace

Gateway::Gateway(GatewayMode mode, int replyTimeoutMs, std::chrono::microseconds frameGap)
    : mode_(mode), replyTimeoutMs_(replyTimeoutMs), frameGap_(frameGap) {}

Gateway::~Gateway() {
    stop();
}

std::string Gateway::url() const {
    return std::string(mode_ == GatewayMode::ModbusTcp ? "mbap://" : "tcp://") + host_ + ":" +
           std::to_string(port_);
}

bool Gateway::openLine(const std::string& devicePath) {
    if (lineFd_ >= 0)
        ::close(lineFd_);
    lineFd_ = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (lineFd_ >= 0 && !makeRaw(lineFd_)) {
        ::close(lineFd_);
        lineFd_ = -1;
    }
    return lineFd_ >= 0;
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
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 64) == 0)
            listenFd_ = fd;
        else {
            lastError_ = errnoText("cannot listen on " + host + ":" + service);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (listenFd_ < 0)
        return false;
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    reserveFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!openLine(devicePath) || reserveFd_ < 0 ||
        ::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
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
    for (int* fd : {&listenFd_, &lineFd_, &reserveFd_, &wakePipe_[0], &wakePipe_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void Gateway::attach(const std::string& devicePath) {
    {
        std::lock_guard lock(attachMutex_);
        attachPath_ = devicePath;
    }
    if (wakePipe_[1] >= 0) {
        const char c = 2;
        [[maybe_unused]] auto n = ::write(wakePipe_[1], &c, 1);
    }
}

void Gateway::run() {
    std::map<int, Client> clients;
    std::deque<MbapRequest> queue;
    std::optional<MbapRequest> pending;
    Clock::time_point pendingSince{};
    Clock::time_point lastLineByte{};
    bool quietJudged = false; // the reply so far was read as the line fell quiet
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
    const auto answered = [&] {
        if (const auto it = clients.find(pending->client); it != clients.end())
            --it->second.waiting;
        pending.reset();
    };
    // The line went away: every connection goes with it.
    const auto lineGone = [&] {
        ::close(lineFd_);
        lineFd_ = -1;
        while (!clients.empty())
            dropClient(clients.begin()->first);
        pending.reset();
        queue.clear();
    };
    const auto sendNext = [&] {
        if (pending || queue.empty() || lineFd_ < 0)
            return;
        pending = std::move(queue.front());
        queue.pop_front();
        reply.clear();
        pendingSince = Clock::now();
        ::tcflush(lineFd_, TCIFLUSH); // what the line brought since is nobody's reply
        writeAll(lineFd_, pending->rtu.data(), pending->rtu.size());
    };
    // Sends the reply to the pending request back once it is whole (or, at the reply timeout,
    // as far as it is a frame at all).
    const auto forwardReply = [&](bool timedOut) {
        const bool quiet = timedOut || Clock::now() - lastLineByte >= frameGap_;
        quietJudged = quiet;
        const auto frame = replyIn(reply, pending->rtu, quiet);
        if (!frame) {
            if (reply.size() > kMaxPdu + 3)
                reply.clear(); // noise, and more than any reply: let it go
            if (timedOut)
                answered();
            return;
        }
        if (pending->client >= 0) {
            const std::size_t length = frame->second - frame->first - 2; // unit id and PDU
            Bytes adu{std::uint8_t(pending->transaction >> 8),
                      std::uint8_t(pending->transaction & 0xFF),
                      0,
                      0,
                      std::uint8_t(length >> 8),
                      std::uint8_t(length & 0xFF)};
            adu.insert(adu.end(), reply.begin() + std::ptrdiff_t(frame->first),
                       reply.begin() + std::ptrdiff_t(frame->second - 2));
            writeAll(pending->client, adu.data(), adu.size());
        }
        answered();
    };
    // The client's bytes as whole MBAP requests on the queue; false on a malformed header.
    const auto takeRequests = [&](int fd, Client& client) {
        Bytes& in = client.in;
        while (in.size() >= kMbapHeader && client.waiting < kMaxWaitingPerClient) {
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
            ++client.waiting;
            in.erase(in.begin(), in.begin() + std::ptrdiff_t(6 + length));
        }
        return true;
    };
    // A new connection. Out of descriptors, the connection idle longest makes room for it,
    // or, when every one waits for a reply, the new one is turned away: either way the
    // listening socket is emptied, so that the loop does not spin on it.
    const auto acceptOne = [&] {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
            auto idle = clients.end();
            for (auto it = clients.begin(); it != clients.end(); ++it)
                if (it->second.waiting == 0 && it->first != asker &&
                    (idle == clients.end() || it->second.lastHeard < idle->second.lastHeard))
                    idle = it;
            if (idle != clients.end()) {
                dropClient(idle->first);
            } else {
                ::close(reserveFd_);
                reserveFd_ = -1;
            }
            fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (reserveFd_ < 0) {
                if (fd >= 0)
                    ::close(fd);
                fd = -1;
                reserveFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
        }
        if (fd < 0)
            return;
        if (lineFd_ < 0) {
            ::close(fd); // no line to serve
            return;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        clients[fd].lastHeard = Clock::now();
    };

    while (!stopping_) {
        std::vector<pollfd> fds{{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}, {lineFd_, 0, 0}};
        if (lineFd_ >= 0)
            fds[2].events = POLLIN;
        else
            fds[2].fd = -1;
        for (const auto& [fd, client] : clients)
            fds.push_back({fd, short(client.waiting < kMaxWaitingPerClient ? POLLIN : 0), 0});
        int wait = -1;
        if (pending) {
            auto left = pendingSince + std::chrono::milliseconds(replyTimeoutMs_) - Clock::now();
            if (!reply.empty() && !quietJudged)
                left = std::min<Clock::duration>(left, lastLineByte + frameGap_ - Clock::now());
            wait = std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
        if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            char drained[16];
            while (::read(wakePipe_[0], drained, sizeof drained) > 0) {
            }
            if (stopping_)
                break;
            std::optional<std::string> path;
            {
                std::lock_guard lock(attachMutex_);
                path = std::exchange(attachPath_, std::nullopt);
            }
            if (path) {
                if (lineFd_ >= 0)
                    lineGone();
                openLine(*path);
                continue;
            }
        }
        if (fds[1].revents & POLLIN)
            acceptOne();
        if (fds[2].fd >= 0 && fds[2].revents) {
            std::uint8_t buf[512];
            const ssize_t n = ::read(lineFd_, buf, sizeof buf);
            if (n > 0 && mode_ == GatewayMode::RtuOverTcp && asker >= 0)
                writeAll(asker, buf, std::size_t(n));
            else if (n > 0 && pending) {
                reply.insert(reply.end(), buf, buf + n);
                lastLineByte = Clock::now();
                forwardReply(false);
            } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                lineGone(); // the far side hung up (EIO on a pseudo-terminal)
                continue;
            }
        }
        for (std::size_t i = 3; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            const auto it = clients.find(fd);
            if (it == clients.end())
                continue; // made room for a new connection above
            std::uint8_t buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    dropClient(fd);
                continue;
            }
            Client& client = it->second;
            client.lastHeard = Clock::now();
            if (mode_ == GatewayMode::RtuOverTcp) {
                asker = fd;
                if (lineFd_ >= 0)
                    writeAll(lineFd_, buf, std::size_t(n));
                continue;
            }
            client.in.insert(client.in.end(), buf, buf + n);
            if (!takeRequests(fd, client))
                dropClient(fd);
        }
        if (pending) {
            const bool timedOut =
                Clock::now() - pendingSince >= std::chrono::milliseconds(replyTimeoutMs_);
            if (timedOut ||
                (!reply.empty() && !quietJudged && Clock::now() - lastLineByte >= frameGap_))
                forwardReply(timedOut);
        }
        sendNext();
        // Requests held back while their connection had its fill waiting.
        for (auto& [fd, client] : clients)
            if (client.waiting < kMaxWaitingPerClient && client.in.size() >= kMbapHeader &&
                mode_ == GatewayMode::ModbusTcp && !takeRequests(fd, client)) {
                dropClient(fd);
                break;
            }
    }
    for (const auto& [fd, client] : clients)
        ::close(fd);
}

} // namespace phcom::sim
