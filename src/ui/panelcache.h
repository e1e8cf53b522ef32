#pragma once

#include <QProxyStyle>
#include <QString>
#include <QtGlobal>

class QStyleOptionFrame;

namespace phcom {

// A style draws the rounded, shaded panel of a line edit afresh at every repaint, which
// costs a value box more than its text. The panel follows from its size, state and the
// colours it is drawn in alone, so this draws it once into a pixmap and copies it from there.
// Each value box owns its instance (a style must outlive the widgets that use it).
class PanelCache : public QProxyStyle {
  public:
    explicit PanelCache(QObject* owner);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

    // Panels drawn afresh, not found in the pixmap cache, by every instance since start.
    static quint64 drawn();

  private:
    // What a panel is cached under: its size, state, frame width and pixel ratio, and the
    // colours of the palette's current group that a panel can be drawn in. The text colours
    // are left out: a box whose value turns grey or red keeps its panel. (The palette's own
    // cache key would not do: every colour set anew makes a new one, and faults on the line
    // change a box's text colour with every other reply.)
    static QString key(const QStyleOptionFrame& frame, qreal dpr);
};

} // namespace phcom
