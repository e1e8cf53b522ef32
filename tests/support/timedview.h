#pragma once

#include "tests/support/mapview.h"

#include <QElapsedTimer>

namespace phcom::test {

// A map view that notes when each text reached it: the screen behind the window's paced view.
struct TimedView : MapView {
    QElapsedTimer clock;
    QHash<QString, QList<qint64>> textSetAt; // ms on `clock`, by control

    TimedView() { clock.start(); }
    void setText(const QString& c, const QString& t) override {
        textSetAt[c] << clock.elapsed();
        MapView::setText(c, t);
    }
};

} // namespace phcom::test
