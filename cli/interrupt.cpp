#include "cli/interrupt.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace phcom::cli {

#ifdef Q_OS_UNIX
namespace {
int pipeFds[2] = {-1, -1};
struct sigaction oldInt {};
struct sigaction oldTerm {};

void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &b, 1);
}
} // namespace
#endif

Interrupt::Interrupt(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {
        }
        emit raised();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &oldInt);
    ::sigaction(SIGTERM, &sa, &oldTerm);
#endif
}

Interrupt::~Interrupt() {
#ifdef Q_OS_UNIX
    if (!notifier_)
        return;
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
#endif
}

} // namespace phcom::cli
