#pragma once

#include "operations/traffic.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace phcom {

class Cycle;

// The traffic of the session, newest last (the latest 10000 frames, each with its time,
// verdict and response time), under the link statistics since the last start of cyclic
// reading. Faults are coloured by kind; the view can show all, the faults only or one kind,
// and find a run of bytes. Each frame unfolds into its fields with their meaning for the
// sensor. The view follows the newest frame until paused: by its toggle, or by scrolling
// back, unfolding a frame or finding bytes.
// Copyable (the lines shown, in local time) and savable (every line kept, in UTC); the
// statistics can be reset.
class TrafficWindow : public QDialog {
    Q_OBJECT
  public:
    explicit TrafficWindow(Cycle& cycle, QWidget* parent = nullptr);
    ~TrafficWindow() override;

    // What the view shows: every entry, the faults only, or one class.
    struct Filter {
        enum class Mode { All, Faults, One } mode = Mode::All;
        TrafficClass only = TrafficClass::Request; // Mode::One
    };
    void setFilter(Filter filter);
    Filter filter() const { return filter_; }

    bool following() const { return following_; }
    void setFollowing(bool on);

    // Selects the next entry shown, after the selected one, whose bytes hold the hex run
    // `text` ("01 03", "0103"), wrapping round; pauses following so that it stays in sight.
    // False when the text is no hex or nothing holds it (the window says which).
    bool findNext(const QString& text);

    QString statisticsText() const;
    // The lines shown, one each, in local time.
    QString trafficText() const;
    QTreeWidget* view() const { return view_; }

    // Writes the traffic kept to `path` as text; false with the reason on failure.
    bool saveTo(const QString& path, QString* error);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void reload();
    void append(const TrafficEntry& entry);
    QTreeWidgetItem* makeItem(const TrafficEntry& entry) const;
    void fillLine(QTreeWidgetItem* item) const;
    void spanLine(QTreeWidgetItem* item) const;
    void unfoldItem(QTreeWidgetItem* item) const;
    bool shows(const TrafficEntry& entry) const;
    void applyFilter();
    void fillFilterList();
    void retranslateHeader();
    void makeView();
    void followTheView();
    void showFollowing();
    void refreshStatistics();
    void save();

    Cycle& cycle_;
    QLabel* statistics_;
    QComboBox* filterList_;
    QLineEdit* search_;
    QLabel* searchNote_;
    QPushButton* follow_;
    QTreeWidget* view_;
    Filter filter_;
    bool following_ = true;
    QByteArray lastRequest_; // of the entries shown so far: the request a reply answers
    QMetaObject::Connection live_[2];
};

} // namespace phcom
