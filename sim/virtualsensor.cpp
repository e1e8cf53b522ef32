/*
 * Runs a simulated sensor on a pseudo-terminal or a serial device. A start opens the line and
 * launches a thread whose run() loop feeds received bytes to the splitter and passes each chunk to
 * handle(), which computes the response, applies a fault, sends the reply and records the
 * exchange. mutex_ guards the options, sensor states, log and counters shared with callers. While
 * the thread runs, it alone opens, reads, writes and closes the line; callers set a flag or an
 * option and wake it through a pipe. Callbacks are called without the lock held.
 */
#include "sim/virtualsensor.h"

#include "modbus/wiretime.h"
#include "platform/termios2.h"
#include "sim/serialdevice.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace phcom::sim {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr std::size_t kLogLimit = 10000;
// How long a write may wait for room in the line's output buffer before the rest of the
// reply is dropped (nobody reads the other side).
constexpr int kWriteStallMs = 100;

timespec toTimespec(nanoseconds d) {
    // A deadline that has already passed becomes a poll that returns at once, as ppoll() refuses a
    // negative time.
    if (d < nanoseconds::zero())
        d = nanoseconds::zero();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(d.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(d.count() % 1'000'000'000);
    return ts;
}

void drain(int fd) {
    // The descriptor must be non-blocking, or the read after the last byte would hang. However
    // many wake-ups have piled up, one call clears them.
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

// What the line carries back when a second sensor on it has made its response too: the
// one that answered (or carried out a broadcast); when both answered (the address query),
// the second reply follows the first.
Response joined(Response first, Response second) {
    if (first.disposition == Disposition::Answered && second.disposition == Disposition::Answered) {
        first.reply.insert(first.reply.end(), second.reply.begin(), second.reply.end());
        return first;
    }
    const auto silent = [](Disposition d) {
        return d == Disposition::OtherAddress || d == Disposition::BadCrc;
    };
    // The second response counts only if the first sensor stayed silent, so an exception from the
    // second replaces "other address" from the first. If neither is silent, the first is kept.
    return silent(first.disposition) && !silent(second.disposition) ? second : first;
}

std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

VirtualSensor::VirtualSensor(SensorOptions options)
    : options_(std::move(options)), faultRng_(options_.seed ^ 0xFA17FA17FA17FA17ULL) {
    state_.address = std::clamp(options_.address, 1, 247);
    options_.address = state_.address;
    state_.standardAddressEcho = options_.standardAddressEcho;
    state_.model = MeasurementModel(options_.seed);
    state_.model.setSolutionPh(options_.solutionPh);
    state_.model.setFrozen(options_.frozen);
    for (std::size_t i = 0; i < options_.busAddresses.size(); ++i) {
        SensorState& other = bus_.emplace_back();
        other.address = std::clamp(options_.busAddresses[i], 1, 247);
        // Each further sensor gets another seed, so that its readings wander differently from
        // those of its neighbours.
        other.model = MeasurementModel(options_.seed + 0x9E37 * (i + 1));
        // A pH list shorter than the address list is allowed: the remaining sensors share the main
        // solution's pH.
        other.model.setSolutionPh(i < options_.busPh.size() ? options_.busPh[i]
                                                            : options_.solutionPh);
        other.model.setFrozen(options_.frozen);
        other.standardAddressEcho = options_.standardAddressEcho;
    }
}

VirtualSensor::~VirtualSensor() {
    stop();
}

bool VirtualSensor::start() {
    return startLine(std::nullopt);
}

bool VirtualSensor::start(Pty pty) {
    return startLine(std::move(pty));
}

bool VirtualSensor::startLine(std::optional<Pty> adopted) {
    // Ends an earlier run first, so that the resets below meet no running thread.
    stop();
    {
        std::lock_guard lock(mutex_);
        log_.clear();
        counters_ = {};
        generation_ = 0;
        lastError_.clear();
        hangUpRequested_ = reconnectRequested_ = false;
        if (!options_.linkPath.empty()) {
            struct stat st {};
            // lstat() looks at the path itself and not at what it points to. Without this check
            // the rename in updateLink() would replace an ordinary file of that name.
            if (lstat(options_.linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
                lastError_ = options_.linkPath + ": exists and is not a symbolic link";
                return false;
            }
        }
    }
    stopping_ = false;
    reopenAt_.reset();
    // Both ends are non-blocking: drain() reads until the pipe is empty, and wake() must not hang
    // when it is full.
    if (pipe2(wakePipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::lock_guard lock(mutex_);
        lastError_ = errnoText("pipe");
        return false;
    }
    if (adopted)
        pty_ = std::move(*adopted);
    // The line is opened before the thread exists, so a failure can be returned to the caller
    // directly. The line callback is left out here for the same reason: the caller learns the
    // outcome from the result.
    if (!openLine(adopted.has_value(), false)) {
        ::close(wakePipe_[0]);
        ::close(wakePipe_[1]);
        wakePipe_[0] = wakePipe_[1] = -1;
        return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void VirtualSensor::stop() {
    if (thread_.joinable()) {
        // The flag is set before the wake-up, so that the thread sees it when it comes out of its
        // poll. The line and the pipe are closed only after the join, since the thread uses them
        // without a lock. Callbacks run on that thread and must not call stop(), as a thread
        // cannot join itself.
        stopping_ = true;
        wake();
        thread_.join();
    }
    closeLine(false);
    for (int& fd : wakePipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool VirtualSensor::running() const {
    return thread_.joinable() && !stopping_;
}

std::string VirtualSensor::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string VirtualSensor::devicePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool VirtualSensor::lineUp() const {
    std::lock_guard lock(mutex_);
    return !path_.empty();
}

int VirtualSensor::lineGeneration() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

bool VirtualSensor::waitForLine(int generation, Ms timeout) {
    std::unique_lock lock(mutex_);
    // The generation counts openings since the start, so 1 stands for the first line and 2 for the
    // first reconnection. A line that has come and gone again still satisfies the wait.
    return changed_.wait_for(lock, timeout, [&] { return generation_ >= generation; });
}

void VirtualSensor::hangUp() {
    // Without a thread nobody else uses the line, so it can be closed from here.
    if (!thread_.joinable()) {
        closeLine(false);
        return;
    }
    std::unique_lock lock(mutex_);
    // The thread does the closing and clears the flag when it has finished, which ends the wait
    // below. Called from a callback, this would sit out the full 2 seconds, because the thread
    // that clears the flag is the one waiting.
    hangUpRequested_ = true;
    lock.unlock();
    wake();
    lock.lock();
    changed_.wait_for(lock, Ms(2000), [&] { return !hangUpRequested_; });
}

std::string VirtualSensor::reconnect() {
    if (!thread_.joinable())
        return {};
    std::unique_lock lock(mutex_);
    // The cleared flag only says that the attempt is over. Whether it worked shows in the
    // generation, which rises only when a line has opened; otherwise the result is empty.
    const int target = generation_ + 1;
    reconnectRequested_ = true;
    lock.unlock();
    wake();
    lock.lock();
    changed_.wait_for(lock, Ms(2000), [&] { return !reconnectRequested_; });
    return generation_ >= target ? path_ : std::string();
}

SensorOptions VirtualSensor::options() const {
    std::lock_guard lock(mutex_);
    SensorOptions o = options_;
    // A master can change the address over the bus, which alters state_ but not options_, so the
    // current one is filled in here.
    o.address = state_.address;
    return o;
}

bool VirtualSensor::setAddress(int address) {
    if (address < 1 || address > 247)
        return false;
    std::lock_guard lock(mutex_);
    state_.address = options_.address = address;
    return true;
}

int VirtualSensor::address() const {
    std::lock_guard lock(mutex_);
    return state_.address;
}

std::vector<int> VirtualSensor::addresses() const {
    std::lock_guard lock(mutex_);
    std::vector<int> all{state_.address};
    for (const SensorState& other : bus_)
        all.push_back(other.address);
    return all;
}

void VirtualSensor::setBaud(int baud) {
    if (baud <= 0)
        return;
    {
        std::lock_guard lock(mutex_);
        options_.baud = baud;
    }
    wake(); // the thread applies the rate to a serial device and to the frame silence
}

void VirtualSensor::setPacing(bool on) {
    std::lock_guard lock(mutex_);
    options_.pacing = on;
}

void VirtualSensor::setTurnaround(int ms) {
    std::lock_guard lock(mutex_);
    options_.turnaroundMs = std::max(0, ms);
}

void VirtualSensor::setFault(FaultPlan plan) {
    std::lock_guard lock(mutex_);
    options_.fault = plan;
    // A new plan counts its replies from the beginning and cancels what is left of a faultNext()
    // burst.
    repliesSincePlan_ = 0;
    burst_ = {};
}

void VirtualSensor::faultNext(Fault f, int n) {
    std::lock_guard lock(mutex_);
    burst_ = {f, n > 0 ? n : 0};
}

VirtualSensor::FaultBurst VirtualSensor::faultBurst() const {
    std::lock_guard lock(mutex_);
    return burst_;
}

void VirtualSensor::setFrozen(bool frozen) {
    std::lock_guard lock(mutex_);
    options_.frozen = frozen;
    state_.model.setFrozen(frozen);
    for (SensorState& other : bus_)
        other.model.setFrozen(frozen);
}

void VirtualSensor::setSolutionPh(double ph) {
    std::lock_guard lock(mutex_);
    options_.solutionPh = ph;
    state_.model.setSolutionPh(ph);
}

void VirtualSensor::changeModel(const std::function<void(MeasurementModel&)>& change) {
    std::lock_guard lock(mutex_);
    // The function runs with the lock held, so the sensor cannot answer until it returns. It may
    // have changed the frozen flag, which is copied back to keep options() in step; the other
    // sensors on the bus are not touched.
    change(state_.model);
    options_.frozen = state_.model.frozen();
}

MeasurementModel VirtualSensor::model() const {
    std::lock_guard lock(mutex_);
    return state_.model;
}

std::array<std::uint16_t, kRegisterCount> VirtualSensor::registers() const {
    std::lock_guard lock(mutex_);
    return state_.registers();
}

bool VirtualSensor::setRegister(int r, std::uint16_t value) {
    std::lock_guard lock(mutex_);
    return state_.setRegister(r, value);
}

void VirtualSensor::unpinRegisters() {
    std::lock_guard lock(mutex_);
    state_.unpinAll();
}

std::vector<Exchange> VirtualSensor::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void VirtualSensor::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

SensorCounters VirtualSensor::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

bool VirtualSensor::waitForRequests(std::uint64_t n, Ms timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return counters_.requests >= n; });
}

void VirtualSensor::setExchangeCallback(std::function<void(const Exchange&)> cb) {
    std::lock_guard lock(mutex_);
    onExchange_ = std::move(cb);
}

void VirtualSensor::setLineCallback(std::function<void(const std::string&)> cb) {
    std::lock_guard lock(mutex_);
    onLine_ = std::move(cb);
}

void VirtualSensor::wake() {
    if (wakePipe_[1] >= 0) {
        char c = 1;
        // The result can be ignored: if the pipe is full, the bytes already in it wake the thread
        // just as well.
        [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &c, 1);
    }
}

std::chrono::microseconds VirtualSensor::minimumSilence() const {
    // A pseudo-terminal hands over whole writes, so a short gap ends a frame. A USB adapter
    // delivers what it received in bursts up to its latency timer (16 ms by default) apart,
    // so on a device a frame is only given up after a longer silence. Valid frames never wait
    // for the silence: they are taken as soon as their length and CRC are complete.
    return options_.devicePath.empty() ? std::chrono::microseconds(2000)
                                       : std::chrono::microseconds(20000);
}

bool VirtualSensor::updateLink(const std::string& target) {
    std::string link;
    {
        std::lock_guard lock(mutex_);
        link = options_.linkPath;
    }
    if (link.empty())
        return true;
    // Made beside the link and renamed over it, so that the link is replaced at once.
    std::string tmp = link + ".new" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::symlink(target.c_str(), tmp.c_str()) != 0 || ::rename(tmp.c_str(), link.c_str()) != 0) {
        // The message is built before the unlink, which may change errno.
        std::string err = errnoText(link);
        ::unlink(tmp.c_str());
        std::lock_guard lock(mutex_);
        lastError_ = err;
        return false;
    }
    std::lock_guard lock(mutex_);
    // Remembered so that removeLink() can tell our link from one that has been pointed elsewhere.
    linkTarget_ = target;
    return true;
}

void VirtualSensor::removeLink() {
    std::string link, target;
    {
        std::lock_guard lock(mutex_);
        link = options_.linkPath;
        // Taken out in the same step, so a second close finds no target and leaves the path alone.
        target = std::exchange(linkTarget_, std::string());
    }
    if (link.empty() || target.empty())
        return;
    // Only our own link: someone may have pointed it elsewhere meanwhile.
    char buf[PATH_MAX];
    // readlink() adds no terminating zero, so the string below is built from the returned length.
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n >= 0 && std::string(buf, std::size_t(n)) == target)
        ::unlink(link.c_str());
}

bool VirtualSensor::openLine(bool adoptedPty, bool notify) {
    SensorOptions o = options();
    std::string path;
    if (!o.devicePath.empty()) {
        deviceFd_ = openSerialDevice(o.devicePath, o.baud);
        if (deviceFd_ < 0) {
            std::lock_guard lock(mutex_);
            lastError_ = errnoText(o.devicePath);
            return false;
        }
        lineFd_ = deviceFd_;
        path = o.devicePath;
    } else {
        if (!adoptedPty && !pty_.open()) {
            std::lock_guard lock(mutex_);
            lastError_ = errnoText("openpty");
            return false;
        }
        if (!pty_.isOpen()) {
            std::lock_guard lock(mutex_);
            lastError_ = "the pseudo-terminal handed over is not open";
            return false;
        }
        // run() reads until nothing is left and writeSome() limits its wait with poll(); both rely
        // on calls that do not block.
        fcntl(pty_.master, F_SETFL, fcntl(pty_.master, F_GETFL) | O_NONBLOCK);
        lineFd_ = pty_.master;
        path = pty_.slavePath;
    }
    // Bytes of an earlier connection must not be joined to the first ones of this one.
    splitter_.clear();
    {
        std::lock_guard lock(mutex_);
        splitter_.setSilence(modbus::frameSilence(o.baud, minimumSilence()));
    }
    // The link is in place before the path and the generation are published, so whoever waits for
    // the line can open it through the link straight away. If the link cannot be made, the line is
    // closed again.
    if (!updateLink(path)) {
        closeLine(false);
        return false;
    }
    std::function<void(const std::string&)> cb;
    {
        std::lock_guard lock(mutex_);
        path_ = path;
        ++generation_;
        if (notify)
            cb = onLine_;
    }
    changed_.notify_all();
    if (cb)
        cb(path);
    return true;
}

void VirtualSensor::closeLine(bool notify) {
    // Noted before the descriptors are reset, so that closing a line that was already down does
    // not call the callback again.
    const bool wasUp = lineFd_ >= 0;
    if (deviceFd_ >= 0)
        ::close(deviceFd_);
    deviceFd_ = -1;
    pty_.close();
    // lineFd_ is only a second name for deviceFd_ or the pseudo-terminal's master, both closed
    // above, so it is reset and not closed itself.
    lineFd_ = -1;
    splitter_.clear();
    removeLink();
    std::function<void(const std::string&)> cb;
    {
        std::lock_guard lock(mutex_);
        path_.clear();
        if (notify && wasUp)
            cb = onLine_;
    }
    changed_.notify_all();
    if (cb)
        cb(std::string());
}

bool VirtualSensor::sleepFor(nanoseconds d) {
    // The end is fixed once and the time left is worked out anew in each round, so a wake-up does
    // not lengthen the pause. Draining the pipe loses no command, because run() reads the requests
    // from their fields and not from the pipe. False means that the sensor is stopping.
    const auto end = Clock::now() + d;
    while (!stopping_) {
        const auto left = end - Clock::now();
        if (left <= nanoseconds::zero())
            return true;
        pollfd p{wakePipe_[0], POLLIN, 0};
        timespec ts = toTimespec(left);
        if (ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN))
            drain(wakePipe_[0]); // commands wait for the main loop; only a stop cuts in
    }
    return false;
}

bool VirtualSensor::writeSome(const std::uint8_t* data, std::size_t n, std::size_t& written) {
    // Counts what went out even when the call fails, so the log can show a reply that was cut off.
    written = 0;
    while (written < n) {
        ssize_t r = ::write(lineFd_, data + written, n - written);
        if (r > 0) {
            written += std::size_t(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{lineFd_, POLLOUT, 0};
            if (::poll(&p, 1, kWriteStallMs) > 0 && (p.revents & POLLOUT))
                continue;
        }
        return false; // nobody drains the line, or it went away: the rest is lost
    }
    return true;
}

bool VirtualSensor::transmit(const Bytes& bytes, const Pace& pace, Bytes& sent) {
    if (lineFd_ < 0 || bytes.empty())
        return lineFd_ >= 0;
    std::size_t done = 0;
    // Writes the bytes before `end` not written yet, keeping what went out.
    const auto writeUpTo = [&](std::size_t end) {
        std::size_t n = 0;
        const bool ok = writeSome(bytes.data() + done, end - done, n);
        sent.insert(sent.end(), bytes.begin() + std::ptrdiff_t(done),
                    bytes.begin() + std::ptrdiff_t(done + n));
        done += n;
        return ok;
    };
    if (!pace.pacing || pace.baud <= 0)
        return writeUpTo(bytes.size());
    const nanoseconds charTime = modbus::characterTime(pace.baud);
    const auto t0 = Clock::now();
    if (pace.adapterLatency > Ms::zero()) {
        // Byte i has come off the line at t0 + (i + 1) character times; the adapter hands over
        // what it holds a latency after the first byte it has not handed over yet.
        while (done < bytes.size()) {
            // With a character time of 1 ms and a latency of 16 ms, the first of 40 bytes arrives
            // at 1 ms and is handed over at 17 ms together with 16 more. Byte 18 arrives at 18 ms
            // and goes at 34 ms, when 34 bytes are in; the last 6 follow at 51 ms.
            if (!sleepFor(t0 + charTime * std::int64_t(done + 1) + pace.adapterLatency -
                          Clock::now()))
                return false;
            const std::size_t received =
                std::min(bytes.size(), std::size_t((Clock::now() - t0) / charTime));
            // At least one byte goes out in each round, so the loop advances even if the division
            // comes out short.
            if (!writeUpTo(std::max(received, done + 1)))
                return false;
        }
        return true;
    }
    // Byte i leaves at t0 + i character times (10 bits each: start, 8 data, stop). Bytes that
    // fell due during a late wake-up go out together, so the average rate stays the line's.
    while (done < bytes.size()) {
        const auto elapsed = Clock::now() - t0;
        // The first byte is due at once, hence the 1 added: with a character time of 1 ms, 3 bytes
        // are due after 2.5 ms.
        const std::size_t due =
            std::min(bytes.size(), std::size_t(elapsed / charTime) + std::size_t(1));
        if (due > done) {
            if (!writeUpTo(due))
                return false;
        } else if (!sleepFor(t0 + charTime * std::int64_t(done) - Clock::now())) {
            return false;
        }
    }
    // The line stays busy until the last character has gone out.
    return sleepFor(t0 + charTime * std::int64_t(bytes.size()) - Clock::now());
}

Fault VirtualSensor::nextFault() {
    // A burst goes before the plan and does not advance the plan's count of replies. The caller
    // must hold mutex_.
    if (burst_.left > 0) {
        --burst_.left;
        return burst_.kind;
    }
    const FaultChoice choice = chooseFault(options_.fault, ++repliesSincePlan_, faultRng_);
    // A plan that has run its course is cleared, which options() then shows too.
    if (choice.planUsedUp)
        options_.fault = {};
    return choice.fault;
}

void VirtualSensor::handle(Bytes chunk) {
    Response response;
    Fault fault = Fault::None;
    ShapedReply out;
    Pace pace;
    {
        std::lock_guard lock(mutex_);
        // All sensors on the bus see the same chunk, and their responses are merged into what the
        // line carries.
        response = respond(state_, chunk);
        for (SensorState& other : bus_)
            response = joined(std::move(response), respond(other, chunk));
        // A fault is drawn only when there is a reply to spoil, so frames met with silence use up
        // neither a burst nor the plan.
        if (!response.reply.empty())
            fault = nextFault();
        out = shapeReply(fault, response.reply, chunk, Ms(options_.splitPauseMs), faultRng_);
        // The timing is copied so that the reply can be sent without the lock. Turnaround and
        // pacing can take long, and callers would otherwise be held up all that time.
        pace = {options_.baud, options_.pacing, Ms(options_.turnaroundMs),
                Ms(options_.adapterLatencyMs)};
    }
    Bytes sent = send(out, pace);
    if (out.hangUp)
        hangUpAfterFault();
    // Recorded after sending, with the bytes that really went out and not those that were planned.
    record(std::move(chunk), response, fault, std::move(sent));
}

Bytes VirtualSensor::send(const ShapedReply& out, const Pace& pace) {
    Bytes sent;
    // The order of the conditions is the order of events: turnaround, first part, pause, second
    // part. A stop or a failed write leaves out whatever follows.
    if (!out.first.empty() && sleepFor(pace.turnaround) && transmit(out.first, pace, sent) &&
        !out.second.empty() && sleepFor(out.pause)) {
        transmit(out.second, pace, sent);
    }
    return sent;
}

void VirtualSensor::hangUpAfterFault() {
    closeLine(true);
    std::lock_guard lock(mutex_);
    // With a negative reconnectMs the line stays down until reconnect() or a new start.
    if (options_.reconnectMs >= 0)
        reopenAt_ = Clock::now() + Ms(options_.reconnectMs);
}

void VirtualSensor::record(Bytes request, const Response& response, Fault fault, Bytes sent) {
    Exchange ex;
    ex.request = std::move(request);
    ex.disposition = response.disposition;
    ex.fault = fault;
    ex.reply = std::move(sent);
    std::function<void(const Exchange&)> cb;
    {
        std::lock_guard lock(mutex_);
        ex.index = ++counters_.requests;
        // Replies are counted by what was sent, ignored requests by what the sensor decided. A
        // reply that a fault swallowed whole therefore counts as neither and shows up only among
        // the faults.
        if (!ex.reply.empty())
            ++counters_.replies;
        if (response.disposition == Disposition::Exception)
            ++counters_.exceptions;
        if (response.reply.empty())
            ++counters_.ignored;
        if (fault != Fault::None)
            ++counters_.faults[static_cast<int>(fault)];
        // Drops the oldest tenth, 1000 entries, in one go, so that the remaining entries are not
        // moved for each new exchange once the log is full.
        if (log_.size() >= kLogLimit)
            log_.erase(log_.begin(), log_.begin() + kLogLimit / 10);
        log_.push_back(ex);
        cb = onExchange_;
    }
    changed_.notify_all();
    if (cb)
        cb(ex);
}

void VirtualSensor::run() {
    int appliedBaud = options().baud;
    std::uint8_t buf[512];
    while (!stopping_) {
        bool hangUp = false, reconnect = false;
        int baud = 0, reconnectMs = -1;
        {
            std::lock_guard lock(mutex_);
            hangUp = hangUpRequested_;
            reconnect = reconnectRequested_;
            baud = options_.baud;
            reconnectMs = options_.reconnectMs;
        }
        // setBaud() only stores the rate. It is applied here, between replies, so a reply on its
        // way is not cut by a change of speed.
        if (baud != appliedBaud) {
            appliedBaud = baud;
            if (deviceFd_ >= 0)
                setTerminalRate(deviceFd_, baud);
            std::lock_guard lock(mutex_);
            splitter_.setSilence(modbus::frameSilence(baud, minimumSilence()));
        }
        if (hangUp || reconnect) {
            if (lineFd_ >= 0)
                closeLine(true);
            // An explicit request replaces a reopening that was still scheduled.
            reopenAt_.reset();
            if (hangUp && reconnectMs >= 0)
                reopenAt_ = Clock::now() + std::chrono::milliseconds(reconnectMs);
            if (reconnect && !openLine(false, true) && reconnectMs >= 0)
                reopenAt_ = Clock::now() + std::chrono::milliseconds(reconnectMs);
            {
                std::lock_guard lock(mutex_);
                // Cleared only now that the work is done, because hangUp() and reconnect() take
                // the cleared flag as the sign that they may return.
                hangUpRequested_ = false;
                reconnectRequested_ = false;
            }
            changed_.notify_all();
        }
        if (reopenAt_ && Clock::now() >= *reopenAt_) {
            reopenAt_.reset();
            // A failed attempt is repeated after at least 100 ms; with a reconnectMs of 0 the loop
            // would otherwise retry without a pause.
            if (!openLine(false, true) && reconnectMs >= 0)
                reopenAt_ = Clock::now() + std::chrono::milliseconds(std::max(reconnectMs, 100));
        }

        // Sleeps until the nearer of two moments: the held bytes count as rejected, or the line is
        // to be reopened. With neither pending it waits without limit, and a command ends the wait
        // through the pipe.
        std::optional<Clock::time_point> until = splitter_.deadline();
        if (reopenAt_ && (!until || *reopenAt_ < *until))
            until = reopenAt_;
        pollfd fds[2] = {{wakePipe_[0], POLLIN, 0}, {lineFd_, POLLIN, 0}};
        // While the line is down only the pipe is watched, so commands still get through.
        const nfds_t nfds = lineFd_ >= 0 ? 2 : 1;
        timespec ts{};
        if (until)
            ts = toTimespec(*until - Clock::now());
        if (ppoll(fds, nfds, until ? &ts : nullptr, nullptr) < 0 && errno != EINTR) {
            std::lock_guard lock(mutex_);
            lastError_ = errnoText("poll");
            break;
        }
        if (fds[0].revents & POLLIN)
            drain(wakePipe_[0]);
        if (nfds == 2 && fds[1].revents) {
            bool gone = (fds[1].revents & (POLLERR | POLLNVAL)) != 0;
            for (;;) {
                // No more than the splitter holds: a flood is cut into chunks as it comes,
                // not gathered whole (below), however fast it comes.
                const std::size_t room = std::min(sizeof buf, splitter_.room());
                if (room == 0)
                    break;
                ssize_t n = ::read(lineFd_, buf, room);
                if (n > 0) {
                    splitter_.feed(std::span(buf, std::size_t(n)), Clock::now());
                    continue;
                }
                // End of file or a real error means the line is gone. The other codes only say
                // that there is nothing to read for now, and the next poll reports any bytes still
                // waiting.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                    gone = true;
                break;
            }
            if (gone || (fds[1].revents & POLLHUP)) {
                // A device that went away (an unplugged adapter). A pseudo-terminal never
                // gets here: the sensor holds its slave side open.
                closeLine(true);
                if (reconnectMs >= 0)
                    reopenAt_ =
                        Clock::now() + std::chrono::milliseconds(std::max(reconnectMs, 100));
                // Closing has emptied the splitter, so there is nothing to handle; the next round
                // waits for the reopening.
                continue;
            }
        }
        // One read may bring several requests, which are answered in turn. If a fault hangs up the
        // line in handle(), the splitter is emptied with it and the loop ends.
        while (auto chunk = splitter_.next(Clock::now()))
            handle(std::move(*chunk));
    }
}

} // namespace phcom::sim
