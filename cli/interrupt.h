#pragma once

#include <QObject>

class QSocketNotifier;

namespace phcom::cli {

// Turns Ctrl-C (SIGINT) and SIGTERM into a signal delivered by the event loop, while an
// object of this class lives; the default handling comes back when it goes. One at a time.
class Interrupt : public QObject {
    Q_OBJECT
  public:
    explicit Interrupt(QObject* parent = nullptr);
    ~Interrupt() override;

  signals:
    void raised();

  private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace phcom::cli
