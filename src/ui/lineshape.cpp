/*
 * Places a widget over a line segment's bounding box and, since the segment is kept in parent
 * coordinates, shifts it by pos() when painting.
 */
#include "ui/lineshape.h"

#include <QPainter>

namespace phcom {

LineShape::LineShape(const QLine& line, QWidget* parent) : QWidget(parent), line_(line) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(QRect(line.p1(), line.p2()).normalized());
}

void LineShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawLine(line_.translated(-pos()));
}

} // namespace phcom
