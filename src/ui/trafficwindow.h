#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;

namespace phcom {

class Cycle;
struct TrafficEntry;

// The traffic of the session, newest last (the latest 10000 frames, each with its time,
// verdict and response time), under the link statistics since the last start of cyclic
// reading. Copyable and savable as text; the statistics can be reset.
class TrafficWindow : public QDialog {
    Q_OBJECT
  public:
    explicit TrafficWindow(Cycle& cycle, QWidget* parent = nullptr);

    QString statisticsText() const;
    QString trafficText() const;

    // Writes the traffic kept to `path` as text; false with the reason on failure.
    bool saveTo(const QString& path, QString* error);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void reload();
    void append(const TrafficEntry& entry);
    void refreshStatistics();
    void save();

    Cycle& cycle_;
    QLabel* statistics_;
    QPlainTextEdit* traffic_;
    QMetaObject::Connection live_[2];
};

} // namespace phcom
