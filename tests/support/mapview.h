#pragma once

#include "form/controls.h"
#include "form/formview.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>

namespace phcom::test {

// FormView over plain maps, for tests without a window. Message boxes are recorded and
// return at once; onMessage, when set, runs while a box counts as open.
class MapView : public FormView {
  public:
    struct Message {
        QString text;
        QString title;
        MsgIcon icon;
    };

    QHash<QString, QString> texts;
    QHash<QString, quint32> colors;
    QList<Message> messages;
    Lamp lamp = Lamp::Red;
    QList<Lamp> lampHistory;
    int panelShown = 0;
    QHash<QString, QStringList> lists;
    QHash<QString, int> selected;
    QHash<QString, QStringList> toolTips;
    QHash<QString, QList<bool>> present; // the marks of the items, by list
    std::function<void(const Message&)> onMessage;
    std::function<bool(const QString&)> answer;
    QString status;
    Tone statusTone = Tone::Note;
    QStringList statusHistory;
    QHash<QString, QString> toolTipOf;

    // Every control starts with the text of the layout table, the lists with their items and
    // nothing selected, as the window does.
    MapView() {
        for (const ctl::Control& c : ctl::layout())
            texts.insert(QString::fromUtf8(c.name), QString::fromUtf8(c.text));
        lists[ctl::Combo1] = ctl::portItems();
        lists[ctl::Combo2] = ctl::rateItems();
    }

    QString text(const QString& c) const override { return texts.value(c); }
    void setText(const QString& c, const QString& t) override { texts[c] = t; }
    void setForeColor(const QString& c, quint32 rgb) override { colors[c] = rgb; }
    void bringToFront(Lamp l) override {
        lamp = l;
        lampHistory << l;
    }
    void messageBox(const QString& text, const QString& title, MsgIcon icon) override {
        messages << Message{text, title, icon};
        if (onMessage) {
            ++open_;
            onMessage(messages.last());
            --open_;
        }
    }
    // Question boxes are recorded with the messages (icon Question) and answered by
    // `answer` (No when it is empty).
    bool questionBox(const QString& text, const QString& title) override {
        messages << Message{text, title, MsgIcon::Question};
        ++open_;
        if (onMessage)
            onMessage(messages.last());
        const bool yes = answer && answer(text);
        --open_;
        return yes;
    }
    bool messageBoxOpen() const override { return open_ > 0; }
    void setStatus(const StatusText& text, Tone tone) override {
        status = text ? text() : QString();
        statusTone = tone;
        statusHistory << status;
    }
    void setToolTip(const QString& c, const QString& tip) override { toolTipOf[c] = tip; }
    void showMeasurementPanel() override { ++panelShown; }
    int listIndex(const QString& l) const override { return selected.value(l, -1); }
    void setListIndex(const QString& l, int i) override {
        selected[l] = i;
        if (i >= 0 && i < lists.value(l).size())
            texts[l] = lists.value(l).at(i);
    }
    int listCount(const QString& l) const override { return int(lists.value(l).size()); }
    QString listItem(const QString& l, int i) const override {
        const QStringList& items = lists[l];
        return i >= 0 && i < items.size() ? items.at(i) : QString();
    }
    void setListItemToolTip(const QString& l, int i, const QString& tip) override {
        QStringList& tips = toolTips[l];
        while (tips.size() <= i)
            tips << QString();
        tips[i] = tip;
    }
    void setListItemPresent(const QString& l, int i, bool on) override {
        QList<bool>& marks = present[l];
        while (marks.size() <= i)
            marks << false;
        marks[i] = on;
    }

    QStringList messageTexts() const {
        QStringList out;
        for (const Message& m : messages)
            out << m.text;
        return out;
    }

  private:
    int open_ = 0;
};

} // namespace phcom::test
