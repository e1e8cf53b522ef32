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

// The gateway's serving loop and what it keeps between turns: the connections, the requests
// queued for the line, the one on the line and what has come back for it.
class GatewayLoop {
  public:
    explicit GatewayLoop(Gateway& gateway) : g_(gateway) {}
    ~GatewayLoop() {
        for (const auto& [fd, client] : clients_)
            ::close(fd);
    }
    void run();

  private:
    void dropClient(int fd);
    void answered();
    void lineGone();
    void sendNext();
    void forwardReply(bool timedOut);
    bool takeRequests(int fd, Client& client);
    void acceptOne();
    int waitMs() const;
    bool takeAttached();
    bool readLine();
    void readClient(int fd);
    void judgePending();
    void takeHeldBack();

    Gateway& g_;
    std::map<int, Client> clients_;
    std::deque<MbapRequest> queue_;
    std::optional<MbapRequest> pending_;
    Clock::time_point pendingSince_{};
    Clock::time_point lastLineByte_{};
    bool quietJudged_ = false; // the reply so far was read as the line fell quiet
    Bytes reply_;
    int asker_ = -1; // the connection that sent last (RTU over TCP)
};

void GatewayLoop::dropClient(int fd) {
    ::close(fd);
    clients_.erase(fd);
    std::erase_if(queue_, [fd](const MbapRequest& r) { return r.client == fd; });
    if (pending_ && pending_->client == fd)
        pending_->client = -1; // its reply is read off the line and dropped
    if (asker_ == fd)
        asker_ = -1;
}

void GatewayLoop::answered() {
    if (const auto it = clients_.find(pending_->client); it != clients_.end())
        --it->second.waiting;
    pending_.reset();
}

// The line went away: every connection goes with it.
void GatewayLoop::lineGone() {
    ::close(g_.lineFd_);
    g_.lineFd_ = -1;
    while (!clients_.empty())
        dropClient(clients_.begin()->first);
    pending_.reset();
    queue_.clear();
}

void GatewayLoop::sendNext() {
    if (pending_ || queue_.empty() || g_.lineFd_ < 0)
        return;
    pending_ = std::move(queue_.front());
    queue_.pop_front();
    reply_.clear();
    pendingSince_ = Clock::now();
    ::tcflush(g_.lineFd_, TCIFLUSH); // what the line brought since is nobody's reply
    writeAll(g_.lineFd_, pending_->rtu.data(), pending_->rtu.size());
}

// Sends the reply to the pending request back once it is whole (or, at the reply timeout, as
// far as it is a frame at all).
void GatewayLoop::forwardReply(bool timedOut) {
    const bool quiet = timedOut || Clock::now() - lastLineByte_ >= g_.frameGap_;
    quietJudged_ = quiet;
    const auto frame = replyIn(reply_, pending_->rtu, quiet);
    if (!frame) {
        if (reply_.size() > kMaxPdu + 3)
            reply_.clear(); // noise, and more than any reply: let it go
        if (timedOut)
            answered();
        return;
    }
    if (pending_->client >= 0) {
        const std::size_t length = frame->second - frame->first - 2; // unit id and PDU
        Bytes adu{std::uint8_t(pending_->transaction >> 8),
                  std::uint8_t(pending_->transaction & 0xFF),
                  0,
                  0,
                  std::uint8_t(length >> 8),
                  std::uint8_t(length & 0xFF)};
        adu.insert(adu.end(), reply_.begin() + std::ptrdiff_t(frame->first),
                   reply_.begin() + std::ptrdiff_t(frame->second - 2));
        writeAll(pending_->client, adu.data(), adu.size());
    }
    answered();
}

// The client's bytes as whole MBAP requests on the queue; false on a malformed header.
bool GatewayLoop::takeRequests(int fd, Client& client) {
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
        queue_.push_back(std::move(r));
        ++client.waiting;
        in.erase(in.begin(), in.begin() + std::ptrdiff_t(6 + length));
    }
    return true;
}

// A new connection. Out of descriptors, the connection idle longest makes room for it, or, when
// every one waits for a reply, the new one is turned away: either way the listening socket is
// emptied, so that the loop does not spin on it.
void GatewayLoop::acceptOne() {
    int fd = ::accept4(g_.listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        auto idle = clients_.end();
        for (auto it = clients_.begin(); it != clients_.end(); ++it)
            if (it->second.waiting == 0 && it->first != asker_ &&
                (idle == clients_.end() || it->second.lastHeard < idle->second.lastHeard))
                idle = it;
        if (idle != clients_.end()) {
            dropClient(idle->first);
        } else {
            ::close(g_.reserveFd_);
            g_.reserveFd_ = -1;
        }
        fd = ::accept4(g_.listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (g_.reserveFd_ < 0) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            g_.reserveFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
    }
    if (fd < 0)
        return;
    if (g_.lineFd_ < 0) {
        ::close(fd); // no line to serve
        return;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    clients_[fd].lastHeard = Clock::now();
}

// How long poll() may wait: until the pending request's timeout, or until the line has been
// quiet for a frame's gap after the last byte of its reply; for ever without one.
int GatewayLoop::waitMs() const {
    if (!pending_)
        return -1;
    auto left = pendingSince_ + std::chrono::milliseconds(g_.replyTimeoutMs_) - Clock::now();
    if (!reply_.empty() && !quietJudged_)
        left = std::min<Clock::duration>(left, lastLineByte_ + g_.frameGap_ - Clock::now());
    return std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// The wake-up pipe: a new line to serve takes the place of the old one (true: it did).
bool GatewayLoop::takeAttached() {
    char drained[16];
    while (::read(g_.wakePipe_[0], drained, sizeof drained) > 0) {
    }
    std::optional<std::string> path;
    {
        std::lock_guard lock(g_.attachMutex_);
        path = std::exchange(g_.attachPath_, std::nullopt);
    }
    if (!path)
        return false;
    if (g_.lineFd_ >= 0)
        lineGone();
    g_.openLine(*path);
    return true;
}

// What the line brought: to the asker (RTU over TCP) or into the pending reply. False when the
// line went away.
bool GatewayLoop::readLine() {
    std::uint8_t buf[512];
    const ssize_t n = ::read(g_.lineFd_, buf, sizeof buf);
    if (n > 0 && g_.mode_ == GatewayMode::RtuOverTcp && asker_ >= 0)
        writeAll(asker_, buf, std::size_t(n));
    else if (n > 0 && pending_) {
        reply_.insert(reply_.end(), buf, buf + n);
        lastLineByte_ = Clock::now();
        forwardReply(false);
    } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        lineGone(); // the far side hung up (EIO on a pseudo-terminal)
        return false;
    }
    return true;
}

// What a connection sent: onto the line as it is (RTU over TCP), or as MBAP requests queued.
void GatewayLoop::readClient(int fd) {
    const auto it = clients_.find(fd);
    if (it == clients_.end())
        return; // made room for a new connection
    std::uint8_t buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            dropClient(fd);
        return;
    }
    Client& client = it->second;
    client.lastHeard = Clock::now();
    if (g_.mode_ == GatewayMode::RtuOverTcp) {
        asker_ = fd;
        if (g_.lineFd_ >= 0)
            writeAll(g_.lineFd_, buf, std::size_t(n));
        return;
    }
    client.in.insert(client.in.end(), buf, buf + n);
    if (!takeRequests(fd, client))
        dropClient(fd);
}

// The pending request's reply once the line has fallen quiet after it, or its timeout.
void GatewayLoop::judgePending() {
    if (!pending_)
        return;
    const bool timedOut =
        Clock::now() - pendingSince_ >= std::chrono::milliseconds(g_.replyTimeoutMs_);
    if (timedOut ||
        (!reply_.empty() && !quietJudged_ && Clock::now() - lastLineByte_ >= g_.frameGap_))
        forwardReply(timedOut);
}

// Requests held back while their connection had its fill waiting.
void GatewayLoop::takeHeldBack() {
    if (g_.mode_ != GatewayMode::ModbusTcp)
        return;
    for (auto& [fd, client] : clients_)
        if (client.waiting < kMaxWaitingPerClient && client.in.size() >= kMbapHeader &&
            !takeRequests(fd, client)) {
            dropClient(fd);
            return;
        }
}

void GatewayLoop::run() {
    while (!g_.stopping_) {
        std::vector<pollfd> fds{
            {g_.wakePipe_[0], POLLIN, 0}, {g_.listenFd_, POLLIN, 0}, {g_.lineFd_, 0, 0}};
        if (g_.lineFd_ >= 0)
            fds[2].events = POLLIN;
        else
            fds[2].fd = -1;
        for (const auto& [fd, client] : clients_)
            fds.push_back({fd, short(client.waiting < kMaxWaitingPerClient ? POLLIN : 0), 0});
        if (::poll(fds.data(), fds.size(), waitMs()) < 0 && errno != EINTR)
            break;
        if (fds[0].revents && (g_.stopping_ || takeAttached()))
            continue;
        if (fds[1].revents & POLLIN)
            acceptOne();
        if (fds[2].fd >= 0 && fds[2].revents && !readLine())
            continue;
        for (std::size_t i = 3; i < fds.size(); ++i)
            if (fds[i].revents)
                readClient(fds[i].fd);
        judgePending();
        sendNext();
        takeHeldBack();
    }
}

void Gateway::run() {
    GatewayLoop(*this).run();
}

} // namespace phcom::sim
