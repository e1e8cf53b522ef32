/*
 * Paints line edit panels through the underlying style once and copies the pixmap at later
 * repaints. drawPrimitive() makes a key from the frame's look and asks the application-wide
 * QPixmapCache for it, so boxes that look the same share a panel across instances. Other elements
 * go straight to the underlying style.
 */
#include "ui/panelcache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOption>
#include <atomic>

namespace phcom {

namespace {

// A plain count that orders no other data, so relaxed access is enough.
std::atomic<quint64> panelsDrawn{0};

// The roles a panel's fill, frame, shading and focus mark come from, whatever the style.
constexpr QPalette::ColorRole kPanelRoles[] = {
    QPalette::Window, QPalette::Base,      QPalette::AlternateBase, QPalette::Button,
    QPalette::Light,  QPalette::Midlight,  QPalette::Mid,           QPalette::Dark,
    QPalette::Shadow, QPalette::Highlight,
};

} // namespace

// The owner becomes the QObject parent and so deletes the style.
PanelCache::PanelCache(QObject* owner) {
    setParent(owner);
}

QString PanelCache::key(const QStyleOptionFrame& frame, qreal dpr) {
    QString k = QStringLiteral("phcom-panel:%1x%2:%3:%4:%5:%6")
                    .arg(frame.rect.width())
                    .arg(frame.rect.height())
                    .arg(int(frame.state))
                    .arg(frame.lineWidth)
                    .arg(dpr)
                    .arg(int(frame.palette.currentColorGroup()));
    for (const QPalette::ColorRole role : kPanelRoles) {
        const QBrush& brush = frame.palette.brush(role);
        // A gradient or a texture is not told by its colour: such a palette is its own key.
        if (brush.style() != Qt::SolidPattern)
            return k + QStringLiteral(":p%1").arg(frame.palette.cacheKey());
        k += u':' + QString::number(brush.color().rgba(), 16);
    }
    return k;
}

quint64 PanelCache::drawn() {
    return panelsDrawn.load(std::memory_order_relaxed);
}

void PanelCache::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    // Under scaling or rotation a copied pixmap would be resampled, so the panel is painted
    // directly there.
    if (element != PE_PanelLineEdit || !frame ||
        painter->transform().type() > QTransform::TxTranslate) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal dpr = painter->device()->devicePixelRatio();
    const QString k = key(*frame, dpr);
    QPixmap panel;
    if (!QPixmapCache::find(k, &panel)) {
        panelsDrawn.fetch_add(1, std::memory_order_relaxed);
        // The pixmap is sized in device pixels: 100x24 at a ratio of 1.5 gives 150x36. Setting the
        // ratio then lets the style paint in logical units.
        panel = QPixmap((QSizeF(option->rect.size()) * dpr).toSize());
        panel.setDevicePixelRatio(dpr);
        // A new pixmap has undefined content, and rounded corners leave some of it unpainted.
        panel.fill(Qt::transparent);
        QStyleOptionFrame at(*frame);
        // The key leaves out the position, so the panel is painted at the origin and placed by the
        // final copy.
        at.rect.moveTo(0, 0);
        QPainter p(&panel);
        QProxyStyle::drawPrimitive(element, &at, &p, widget);
        // The painter has to let go of the pixmap before it is copied into the cache.
        p.end();
        QPixmapCache::insert(k, panel);
    }
    painter->drawPixmap(option->rect.topLeft(), panel);
}

} // namespace phcom
