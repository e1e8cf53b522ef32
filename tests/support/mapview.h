#pragma once

#include "formview.h"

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
    std::function<void(const Message&)> onMessage;

    MapView() {
        QStringList ports;
        for (int i = 1; i <= 16; ++i)
            ports << QStringLiteral("COM%1").arg(i);
        lists[QStringLiteral("Combo1")] = ports;
        lists[QStringLiteral("Combo2")] = {"4800", "9600", "14400", "19200"};
        texts = {{"txtStationID", "2"},      {"txtFunID", "3"},
                 {"txtStartID", "0"},        {"txtDataLength", "3"},
                 {"txtTimerSet", "1000"},    {"lblCounter", "0"},
                 {"lblErrCounter", "0"},     {"txtsetValue(0)", "1.0000"},
                 {"txtsetValue(1)", "0.00"}, {"txtsetValue(2)", "1"},
                 {"txtSetID(0)", "1"},       {"txtSetID(1)", "1"},
                 {"txtValue(0)", "0"},       {"txtValue(1)", "0"},
                 {"txtValue(2)", "0"},       {"txtValue(3)", "0"},
                 {"txtCommand", ""},         {"txtState", ""},
                 {"Combo1", "COM4"},         {"Combo2", "19200"}};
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
    bool messageBoxOpen() const override { return open_ > 0; }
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
