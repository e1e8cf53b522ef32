#include "cli/interrupt.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace phcom::cli {

#ifdef Q_OS_UNIX
namespace {
int pipeFds[2] = {-1, -1};
struct sigaction oldInt {};
struct sigaction oldTerm {};

struct sigaction oldAlarm {};

// The last resort: a run still there kGraceMs after the first Ctrl-C is held up where
// no event is seen (a connection being made, which waits up to its own timeout): it ends
// here, with a line that says so.
void onAlarm(int) {
    static const char line[] = "phcom-cli: interrupted while waiting on a connection being "
                               "made: ended without a summary\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(130);
}

void onSignal(int) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &b, 1);
    // The first Ctrl-C sets the deadline; a second one keeps it.
    itimerval deadline{};
    if (::getitimer(ITIMER_REAL, &deadline) == 0 && deadline.it_value.tv_sec == 0 &&
        deadline.it_value.tv_usec == 0) {
        deadline.it_value.tv_sec = Interrupt::kGraceMs / 1000;
        deadline.it_value.tv_usec = (Interrupt::kGraceMs % 1000) * 1000;
        ::setitimer(ITIMER_REAL, &deadline, nullptr);
    }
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
    struct sigaction timeUp {};
    timeUp.sa_handler = onAlarm;
    sigemptyset(&timeUp.sa_mask);
    ::sigaction(SIGALRM, &timeUp, &oldAlarm);
#endif
}

Interrupt::~Interrupt() {
#ifdef Q_OS_UNIX
    if (!notifier_)
        return;
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGALRM, &oldAlarm, nullptr);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
#endif
}

} // namespace phcom::cli
