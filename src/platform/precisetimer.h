#pragma once

#include <QObject>
#include <chrono>

class QSocketNotifier;

namespace phcom::platform {

// A single-shot timer to the microsecond, from the event loop: a kernel timer (timerfd on the
// monotonic clock) watched by the event loop. QTimer counts whole milliseconds, which rounds
// the 1.8 ms silence that ends a frame at 19200 baud up to 2 ms; this one waits 1.8 ms.
class PreciseTimer : public QObject {
    Q_OBJECT
  public:
    explicit PreciseTimer(QObject* parent = nullptr);
    ~PreciseTimer() override;

    // Fires once, `after` from now (zero or less: from the event loop, as soon as it runs);
    // a timer already running starts again.
    void start(std::chrono::microseconds after);
    void stop();
    bool isActive() const { return active_; }

  signals:
    void timeout();

  private:
    void arm(std::chrono::nanoseconds after);
    void expired();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    bool active_ = false;
};

} // namespace phcom::platform
