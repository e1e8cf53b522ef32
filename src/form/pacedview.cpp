#include "form/pacedview.h"

#include "form/controls.h"

#include <algorithm>

namespace phcom {

void PacedView::Changes::take(Changes&& newer) {
    for (auto it = newer.texts.cbegin(); it != newer.texts.cend(); ++it)
        texts.insert(it.key(), it.value());
    for (auto it = newer.colors.cbegin(); it != newer.colors.cend(); ++it)
        colors.insert(it.key(), it.value());
    if (newer.lamp)
        lamp = newer.lamp;
    if (newer.status)
        status = std::move(newer.status);
    newer = Changes();
}

PacedView::Batch::Batch(PacedView* view, bool hold) : view_(hold ? view : nullptr) {
    if (view_)
        ++view_->batches_;
}

PacedView::Batch::~Batch() {
    if (view_)
        --view_->batches_;
}

PacedView::PacedView(FormView& shown, QObject* parent) : QObject(parent), shown_(shown) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PacedView::onTimer);
}

bool PacedView::reading(const QString& control) {
    static const QString names[] = {ctl::txtValue(0), ctl::txtValue(1), ctl::txtValue(2),
                                    ctl::txtValue(3), ctl::lblCounter,  ctl::lblErrCounter,
                                    ctl::txtCommand,  ctl::txtState};
    return std::find(std::begin(names), std::end(names), control) != std::end(names);
}

void PacedView::setPaced(bool on) {
    paced_ = on;
    if (!on)
        flush();
}

void PacedView::settle() {
    settled_.take(std::move(pending_));
    pendingSince_.invalidate();
    if (settled_.empty())
        return;
    if (!settledSince_.isValid())
        settledSince_.start();
    if (!painted_.isValid() || painted_.elapsed() >= kPaintMs)
        paint(settled_);
    arm();
}

void PacedView::flush() {
    settled_.take(std::move(pending_));
    pendingSince_.invalidate();
    paint(settled_);
    timer_.stop();
}

void PacedView::paint(Changes& changes) {
    if (changes.empty())
        return;
    Changes c = std::exchange(changes, Changes());
    for (auto it = c.texts.cbegin(); it != c.texts.cend(); ++it)
        shown_.setText(it.key(), it.value());
    for (auto it = c.colors.cbegin(); it != c.colors.cend(); ++it)
        shown_.setForeColor(it.key(), it.value());
    if (c.lamp)
        shown_.bringToFront(*c.lamp);
    if (c.status)
        shown_.setStatus(c.status->first, c.status->second);
    painted_.start();
    settledSince_.invalidate();
    ++paints_;
}

// The timer stands for the earliest of: the settled changes' paint, and the paint of changes
// that nothing has settled (2 x kPaintMs after the first of them). Settled changes are
// painted kPaintMs after they settled, the latest the pace allows, not kPaintMs after the
// last paint, the earliest: while polling goes on, the next poll's verdict comes before that
// and paints them, and the timer does not wake the loop at every other poll.
void PacedView::arm() {
    qint64 due = -1;
    if (!settled_.empty()) {
        const qint64 fromPaint =
            painted_.isValid() ? std::max<qint64>(0, kPaintMs - painted_.elapsed()) : 0;
        const qint64 fromSettle =
            settledSince_.isValid() ? std::max<qint64>(0, kPaintMs - settledSince_.elapsed()) : 0;
        due = std::max(fromPaint, fromSettle);
    }
    if (pendingSince_.isValid()) {
        const qint64 stale = std::max<qint64>(0, 2 * kPaintMs - pendingSince_.elapsed());
        due = due < 0 ? stale : std::min(due, stale);
    }
    if (due < 0)
        timer_.stop();
    else if (!timer_.isActive() || timer_.remainingTime() > due)
        timer_.start(int(due));
}

void PacedView::onTimer() {
    if (pendingSince_.isValid() && pendingSince_.elapsed() >= 2 * kPaintMs) {
        settled_.take(std::move(pending_));
        pendingSince_.invalidate();
    }
    paint(settled_);
    arm();
}

QString PacedView::text(const QString& control) const {
    if (const auto it = pending_.texts.constFind(control); it != pending_.texts.cend())
        return *it;
    if (const auto it = settled_.texts.constFind(control); it != settled_.texts.cend())
        return *it;
    return shown_.text(control);
}

// A change of a reading control: held when a batch holds (true), else what is held is painted
// first and the change is to go through (false).
bool PacedView::hold() {
    if (!holding()) {
        flush();
        return false;
    }
    if (!pendingSince_.isValid())
        pendingSince_.start();
    if (!timer_.isActive())
        arm();
    return true;
}

void PacedView::setText(const QString& control, const QString& text) {
    if (!reading(control) || !hold())
        shown_.setText(control, text);
    else
        pending_.texts.insert(control, text);
}

void PacedView::setForeColor(const QString& control, quint32 rgb) {
    if (!reading(control) || !hold())
        shown_.setForeColor(control, rgb);
    else
        pending_.colors.insert(control, rgb);
}

void PacedView::bringToFront(Lamp lamp) {
    if (!hold())
        shown_.bringToFront(lamp);
    else
        pending_.lamp = lamp;
}

void PacedView::setStatus(const StatusText& text, Tone tone) {
    if (!hold())
        shown_.setStatus(text, tone);
    else
        pending_.status = std::make_pair(text, tone);
}

// A box waits for the operator: the window behind it shows where things stand, and what
// happens while it is open is painted as it comes, whatever batch opened the box.
void PacedView::messageBox(const QString& text, const QString& title, MsgIcon icon) {
    flush();
    const int batches = std::exchange(batches_, 0);
    shown_.messageBox(text, title, icon);
    batches_ = batches;
}

bool PacedView::questionBox(const QString& text, const QString& title) {
    flush();
    const int batches = std::exchange(batches_, 0);
    const bool yes = shown_.questionBox(text, title);
    batches_ = batches;
    return yes;
}

bool PacedView::messageBoxOpen() const {
    return shown_.messageBoxOpen();
}

void PacedView::setToolTip(const QString& control, const QString& tip) {
    shown_.setToolTip(control, tip);
}

void PacedView::showMeasurementPanel() {
    shown_.showMeasurementPanel();
}

int PacedView::listIndex(const QString& list) const {
    return shown_.listIndex(list);
}

void PacedView::setListIndex(const QString& list, int index) {
    shown_.setListIndex(list, index);
}

int PacedView::listCount(const QString& list) const {
    return shown_.listCount(list);
}

QString PacedView::listItem(const QString& list, int index) const {
    return shown_.listItem(list, index);
}

void PacedView::setListItemToolTip(const QString& list, int index, const QString& tip) {
    shown_.setListItemToolTip(list, index, tip);
}

void PacedView::setListItemPresent(const QString& list, int index, bool present) {
    shown_.setListItemPresent(list, index, present);
}

} // namespace phcom
