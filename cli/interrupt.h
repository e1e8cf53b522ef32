#pragma once

#include <QObject>

class QSocketNotifier;

namespace phcom::cli {

// Turns Ctrl-C (SIGINT) and SIGTERM into a signal delivered by the event loop, while an
// object of this class lives; the default handling comes back when it goes. One at a time.
// A program still there kGraceMs after the first one (held up in a call that sees no event,
// such as a connection being made) ends with exit status 130 and a line on stderr.
class Interrupt : public QObject {
    Q_OBJECT
  public:
    static constexpr int kGraceMs = 1200;

    explicit Interrupt(QObject* parent = nullptr);
    ~Interrupt() override;

  signals:
    void raised();

  private:
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace phcom::cli
