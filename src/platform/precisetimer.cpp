#include "platform/precisetimer.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace phcom::platform {

PreciseTimer::PreciseTimer(QObject* parent) : QObject(parent) {
    fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        qFatal("timerfd_create failed");
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PreciseTimer::expired);
}

PreciseTimer::~PreciseTimer() {
    delete notifier_;
    ::close(fd_);
}

void PreciseTimer::start(std::chrono::microseconds after) {
    // A zero expiry would disarm the timer: the least one is a nanosecond.
    arm(std::max<std::chrono::nanoseconds>(after, std::chrono::nanoseconds(1)));
    active_ = true;
}

void PreciseTimer::stop() {
    arm(std::chrono::nanoseconds(0));
    active_ = false;
}

void PreciseTimer::arm(std::chrono::nanoseconds after) {
    itimerspec due{};
    due.it_value.tv_sec = time_t(after.count() / 1000000000);
    due.it_value.tv_nsec = long(after.count() % 1000000000);
    // Setting the timer also forgets an expiry not yet read: a timer restarted or stopped
    // does not fire for the time before.
    ::timerfd_settime(fd_, 0, &due, nullptr);
}

void PreciseTimer::expired() {
    std::uint64_t expirations = 0;
    if (::read(fd_, &expirations, sizeof expirations) <= 0 || !active_)
        return;
    active_ = false;
    emit timeout();
}

} // namespace phcom::platform
