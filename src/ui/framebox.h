#pragma once

#include <QGroupBox>

namespace phcom {

// A group frame drawn flat on the window's grey: an etched rectangle whose top edge runs
// through the middle of the caption, the caption at the left on the frame's background.
// Children keep the places they are given; the frame lays nothing out.
class FrameBox : public QGroupBox {
    Q_OBJECT
  public:
    FrameBox(const QString& title, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace phcom
