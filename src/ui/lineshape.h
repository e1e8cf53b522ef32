#pragma once

#include <QLine>
#include <QWidget>

namespace phcom {

// A line segment drawn on its container, one pixel wide in the text colour. The widget
// covers just the segment's bounding box and lets mouse events through.
class LineShape : public QWidget {
    Q_OBJECT
  public:
    // `line` in the parent's coordinates, end points included.
    LineShape(const QLine& line, QWidget* parent);

    // The segment in the parent's coordinates.
    QLine line() const { return line_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLine line_;
};

} // namespace phcom
