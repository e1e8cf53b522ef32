/*
 * Paints the group frame without the style's help: two offset one-pixel rectangles, then the
 * caption on a filled patch that interrupts their top edge.
 */
#include "ui/framebox.h"

#include <QPainter>

namespace phcom {

namespace {
const QColor Shadow(160, 160, 160);
const QColor Highlight(255, 255, 255);
const int CaptionLeft = 6; // pixels from the left edge to the caption's background
const int CaptionPad = 2;  // background beside the caption text, each side
} // namespace

FrameBox::FrameBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void FrameBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    // drawRect() with a one-pixel pen reaches one pixel past the rectangle, so the -1s keep the
    // highlight on the widget's last column and row.
    const QRect box = rect().adjusted(0, metrics.height() / 2, -1, -1);
    painter.setPen(Shadow);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Highlight);
    painter.drawRect(box.adjusted(1, 1, 0, 0));

    const QString caption = title();
    if (caption.isEmpty())
        return;
    const QRect area(CaptionLeft, 0, metrics.horizontalAdvance(caption) + 2 * CaptionPad,
                     metrics.height());
    // Must come after the rectangles and before the text, as it wipes out the edge behind the
    // caption.
    painter.fillRect(area, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

} // namespace phcom
