// The tool windows as the operator uses them: the traffic view (colours, filter, search,
// fields, following), one clock (run under TZ=Asia/Shanghai), the language switch of the
// traffic and trend windows, the causes the windows give in their own language, and what a
// screen reader finds in the main window.

#include "commissioning/sessionjournal.h"
#include "form/controls.h"
#include "modbus/crc16.h"
#include "operations/clock.h"
#include "operations/cycle.h"
#include "tests/publish/broker.h"
#include "tests/support/farend.h"
#include "tests/support/settingsdir.h"
#include "ui/documents.h"
#include "ui/finderdialog.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/mqttpublishing.h"
#include "ui/sessionlist.h"
#include "ui/trafficwindow.h"
#include "ui/trendwindow.h"

#include <QAbstractAxis>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

using namespace phcom;

namespace {

enum Column { TimeColumn = 0, BytesColumn = 2, VerdictColumn = 3 };

const QRegularExpression Han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));

// `hex` with its CRC appended, low-order byte first.
QByteArray sealed(const char* hex) {
    QByteArray b = QByteArray::fromHex(hex);
    const quint16 crc = modbus::crc16(
        {reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())});
    b.append(char(crc & 0xFF)).append(char(crc >> 8));
    return b;
}

const QByteArray kRead = sealed("010300000003");

TrafficEntry entry(TrafficEntry::Kind kind, const QByteArray& bytes,
                   Outcome outcome = Outcome::Ok) {
    return {QDateTime::currentDateTimeUtc(), kind, bytes, QString(), -1, outcome};
}

// The real window on COM1 against a far end that plays the sensor.
struct Bench {
    test::SettingsDirGuard settings;
    test::FarEnd far;
    std::unique_ptr<frmMain> w;

    Bench() {
        settings.writeCommSet("1,19200\r\n");
        far.link(1);
        far.serve();
        w = std::make_unique<frmMain>();
        w->setMessageSink([](const QString&, const QString&, MsgIcon) {});
        w->load();
    }
    Cycle& cycle() { return w->logic().cycle(); }
    // One measurement read, its answer spoilt by `fault`; waits until it is judged.
    bool read(sim::Fault fault) {
        QSignalSpy judged(&cycle(), &Cycle::judged);
        if (fault != sim::Fault::None)
            far.inject(fault);
        w->logic().measurement().comDoOnce_Click();
        return judged.wait(3000);
    }
};

// Where a cause is said below the window, for the window to give in its own language.
enum class Cause { FinderPortClosed, DeviceRemoved, BrokerAway, BrokerCertificate };

QStringList shownVerdicts(const QTreeWidget* view) {
    QStringList out;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        if (!view->topLevelItem(i)->isHidden())
            out << view->topLevelItem(i)->text(VerdictColumn);
    return out;
}

} // namespace

class tst_toolwindows : public QObject {
    Q_OBJECT

  private slots:
    void init() { QVERIFY(language::apply(language::Chinese)); }

    // Each verdict has its colour; the filter shows all, the faults only or one kind; the
    // port's opening is a line of its own, with the rate.
    void trafficClassesAndFilter() {
        Bench b;
        const sim::Fault faults[] = {sim::Fault::None,         sim::Fault::BadCrc,
                                     sim::Fault::WrongAddress, sim::Fault::Exception,
                                     sim::Fault::NoReply,      sim::Fault::None};
        for (sim::Fault f : faults)
            QVERIFY(b.read(f));
        TrafficWindow& t = b.w->trafficWindow();
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QTreeWidget* view = t.view();

        const QTreeWidgetItem* opened = view->topLevelItem(0);
        QVERIFY(opened->isFirstColumnSpanned());
        QVERIFY2(opened->text(TimeColumn).contains(QStringLiteral("串口已打开")) &&
                     opened->text(TimeColumn).contains(QStringLiteral("19200 波特")),
                 qPrintable(opened->text(TimeColumn)));

        const QStringList replies = {
            className(TrafficClass::Good),         className(TrafficClass::BadCrc),
            className(TrafficClass::OtherAddress), className(TrafficClass::Exception),
            className(TrafficClass::NoReply),      className(TrafficClass::Good)};
        QStringList verdicts;
        QSet<QRgb> faultBackgrounds;
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = view->topLevelItem(i);
            if (item->text(1) != QStringLiteral("接收") && item->text(1) != QStringLiteral("超时"))
                continue;
            verdicts << item->text(VerdictColumn);
            const QColor bg = item->background(BytesColumn).color();
            if (item->text(VerdictColumn) != className(TrafficClass::Good))
                faultBackgrounds << bg.rgb();
            else
                QCOMPARE(item->background(BytesColumn).style(), Qt::NoBrush);
        }
        QCOMPARE(verdicts, replies);
        QCOMPARE(faultBackgrounds.size(), 4); // one colour for each kind of fault

        // The newest line is wholly in sight on opening.
        QTRY_VERIFY(
            view->visualItemRect(view->topLevelItem(view->topLevelItemCount() - 1)).bottom() <
            view->viewport()->height());

        t.setFilter({TrafficWindow::Filter::Mode::Faults, {}});
        QCOMPARE(shownVerdicts(view), replies.mid(1, 4));
        t.setFilter({TrafficWindow::Filter::Mode::One, TrafficClass::Exception});
        QCOMPARE(shownVerdicts(view), QStringList{className(TrafficClass::Exception)});
        // A frame that comes in while filtered is shown only when it is of the kind.
        QVERIFY(b.read(sim::Fault::None));
        QCOMPARE(shownVerdicts(view).size(), 1);
        QVERIFY(b.read(sim::Fault::Exception));
        QCOMPARE(shownVerdicts(view).size(), 2);
        // The copy holds the lines shown only.
        QCOMPARE(t.trafficText().count(QLatin1Char('\n')), 2);
        t.setFilter({});
        QCOMPARE(shownVerdicts(view).size(), view->topLevelItemCount());
    }

    // The view follows the newest frame until paused, by the toggle or by scrolling back;
    // the toggle says which.
    void trafficFollowsAndPauses() {
        Bench b;
        TrafficWindow& t = b.w->trafficWindow();
        t.resize(700, 300);
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QScrollBar* bar = t.view()->verticalScrollBar();
        auto* toggle = t.findChild<QPushButton*>(QStringLiteral("cmdFollow"));
        QVERIFY(toggle);
        auto flood = [&](int n) {
            for (int i = 0; i < n; ++i)
                emit b.cycle().trafficAdded(entry(TrafficEntry::Kind::Request, kRead));
            QCoreApplication::processEvents();
        };
        const QString followingText = toggle->text();
        QVERIFY(t.following());
        flood(100);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        toggle->click();
        QVERIFY(!t.following());
        QVERIFY(toggle->text() != followingText);
        const int at = bar->value();
        flood(50);
        QCOMPARE(bar->value(), at);
        QVERIFY(bar->value() < bar->maximum());

        toggle->click();
        QVERIFY(t.following());
        QCOMPARE(toggle->text(), followingText);
        QCOMPARE(bar->value(), bar->maximum());

        // Scrolling back by hand pauses, so that what one reads stays put.
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QVERIFY(!t.following());
        QVERIFY(!toggle->isChecked());
        const int readingAt = bar->value();
        flood(20);
        QCOMPARE(bar->value(), readingAt);
    }

    void trafficSearch_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("note");
        QTest::newRow("bytes of the reply") << "02 BC" << true << "";
        QTest::newRow("run without blanks") << "02bc007b" << true << "";
        QTest::newRow("nowhere") << "AA BB CC" << false << "未找到";
        QTest::newRow("no hex") << "pH" << false << "请输入十六进制字节，如 01 03";
        QTest::newRow("empty") << "" << false << "请输入十六进制字节，如 01 03";
    }
    void trafficSearch() {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, note);
        Bench b;
        QVERIFY(b.read(sim::Fault::None));
        QVERIFY(b.read(sim::Fault::None));
        TrafficWindow& t = b.w->trafficWindow();
        t.show();
        QCOMPARE(t.findNext(text), found);
        QCOMPARE(t.findChild<QLabel*>(QStringLiteral("lblSearchNote"))->text(), note);
        if (!found) {
            QVERIFY(t.following());
            return;
        }
        QVERIFY(!t.following()); // the match stays in sight
        const QTreeWidgetItem* first = t.view()->currentItem();
        QVERIFY(first->text(BytesColumn).startsWith(QStringLiteral("01 03 06 02 BC")));
        // The next match, then round to the first again.
        QVERIFY(t.findNext(text));
        const QTreeWidgetItem* second = t.view()->currentItem();
        QVERIFY(second != first);
        QVERIFY(second->text(BytesColumn).startsWith(QStringLiteral("01 03 06 02 BC")));
        QVERIFY(t.findNext(text));
        QCOMPARE(t.view()->currentItem(), first);
    }

    // Frames unfold into their fields, with the meaning for this sensor and the CRC judged.
    void unfoldFields_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("meaning");
        QTest::addColumn<bool>("bad");
        const int request = int(TrafficEntry::Kind::Request);
        const int reply = int(TrafficEntry::Kind::Reply);
        const int stray = int(TrafficEntry::Kind::Stray);
        const QByteArray good = test::kReadReply;
        QByteArray badCrc = good;
        badCrc[badCrc.size() - 1] = char(~badCrc[badCrc.size() - 1]);
        QTest::newRow("read: function") << request << kRead << QByteArray() << "功能码"
                                        << "03"
                                        << "读保持寄存器" << false;
        QTest::newRow("read: start") << request << kRead << QByteArray() << "起始寄存器"
                                     << "00 00"
                                     << "pH" << false;
        QTest::newRow("read: crc") << request << kRead << QByteArray() << "CRC"
                                   << "05 CB"
                                   << "正确" << false;
        QTest::newRow("write: value")
            << request << sealed("01060A042710") << QByteArray() << "写入值"
            << "27 10"
            << "量程缩放系数 1.0000" << false;
        QTest::newRow("address change")
            << request << sealed("01060B000005") << QByteArray() << "寄存器"
            << "0B 00"
            << "设备地址" << false;
        QTest::newRow("reply: pH") << reply << good << kRead << "寄存器 0"
                                   << "02 BC"
                                   << "pH 7.00" << false;
        QTest::newRow("reply: mV") << reply << good << kRead << "寄存器 1"
                                   << "00 7B"
                                   << "电极电压 123 mV" << false;
        QTest::newRow("reply: AD") << reply << good << kRead << "寄存器 2"
                                   << "04 D2"
                                   << "AD 值 1234" << false;
        QTest::newRow("reply: crc right") << reply << good << kRead << "CRC"
                                          << "83 C8"
                                          << "正确" << false;
        QTest::newRow("reply: crc wrong") << reply << badCrc << kRead << "CRC"
                                          << "83 37"
                                          << "错误（应为 83 C8）" << true;
        QTest::newRow("other address") << reply << sealed("02030602BC007B04D2") << kRead << "地址"
                                       << "02"
                                       << "设备 2（请求的是 1）" << true;
        QTest::newRow("exception") << reply << sealed("018302") << kRead << "异常码"
                                   << "02"
                                   << "非法数据地址" << true;
        QTest::newRow("noise before")
            << reply << QByteArray::fromHex("FFFF") + good << kRead << "帧前字节"
            << "FF FF"
            << "2 字节干扰，不属于应答" << true;
        QTest::newRow("short") << reply << good.left(6) << kRead << "其余字节"
                               << "06 02 BC 00"
                               << "不完整：还缺 5 字节" << true;
        QTest::newRow("late, read alone") << stray << good << QByteArray() << "CRC"
                                          << "83 C8"
                                          << "正确" << false;
    }
    void unfoldFields() {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, request);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, meaning);
        QFETCH(bool, bad);
        const QList<TrafficField> fields = unfold(entry(TrafficEntry::Kind(kind), bytes), request);
        QStringList names;
        for (const TrafficField& f : fields) {
            names << f.name;
            if (f.name != field)
                continue;
            QCOMPARE(f.value, value);
            QCOMPARE(f.meaning, meaning);
            QCOMPARE(f.bad, bad);
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no field %1 in %2").arg(field, names.join(u','))));
    }

    // The window unfolds a reply against the request before it.
    void unfoldsInTheView() {
        Bench b;
        QVERIFY(b.read(sim::Fault::None));
        TrafficWindow& t = b.w->trafficWindow();
        t.show();
        QTreeWidgetItem* reply = nullptr;
        for (int i = 0; i < t.view()->topLevelItemCount(); ++i)
            if (t.view()->topLevelItem(i)->text(1) == QStringLiteral("接收"))
                reply = t.view()->topLevelItem(i);
        QVERIFY(reply);
        QCOMPARE(reply->childCount(), 0);
        reply->setExpanded(true);
        QStringList meanings;
        for (int i = 0; i < reply->childCount(); ++i)
            meanings << reply->child(i)->text(VerdictColumn);
        QVERIFY2(meanings.contains(QStringLiteral("pH 7.00")), qPrintable(meanings.join(u'|')));
    }

    // A frame unfolded in the last row of the view brings its fields into sight, below the
    // view's end as they come.
    void unfoldsIntoSight() {
        Bench b;
        TrafficWindow& t = b.w->trafficWindow();
        t.resize(700, 420); // room for the frame and its fields
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        for (int i = 0; i < 60; ++i)
            emit b.cycle().trafficAdded(entry(TrafficEntry::Kind::Request, kRead));
        emit b.cycle().trafficAdded(entry(TrafficEntry::Kind::Reply, sealed("01030602BC007B04D2")));
        QCoreApplication::processEvents();
        QTreeWidget* view = t.view();
        QTreeWidgetItem* last = view->topLevelItem(view->topLevelItemCount() - 1);
        // Seen: its row lies within the view's height (the columns may run past its width).
        const int height = view->viewport()->height();
        auto seen = [view, height](const QTreeWidgetItem* item) {
            const QRect r = view->visualItemRect(item);
            return r.isValid() && r.top() >= 0 && r.bottom() < height;
        };
        QVERIFY(seen(last));
        last->setExpanded(true);
        QCoreApplication::processEvents();
        QVERIFY(last->childCount() > 2);
        QVERIFY(seen(last));
        QVERIFY(seen(last->child(last->childCount() - 1)));
        QVERIFY(!t.following()); // it stays with the frame read
    }

    // Run under TZ=Asia/Shanghai: a person reads local time with its offset, a file UTC.
    void oneClock() {
        const QDateTime at =
            QDateTime::fromString(QStringLiteral("2026-12-17T13:37:50.123Z"), Qt::ISODateWithMs);
        QVERIFY(at.isValid());
        QCOMPARE(at.toLocalTime().offsetFromUtc(), 8 * 3600); // the zone the test runs in
        QCOMPARE(clock::forPerson(at), QStringLiteral("2026-12-17 21:37:50.123 +08:00"));
        QCOMPARE(clock::forPerson(at, false), QStringLiteral("2026-12-17 21:37:50 +08:00"));
        QCOMPARE(clock::forMachine(at), QStringLiteral("2026-12-17T13:37:50.123Z"));
        // The same instant given in local time comes out the same.
        QCOMPARE(clock::forMachine(at.toLocalTime()), clock::forMachine(at));

        TrafficEntry e = entry(TrafficEntry::Kind::Request, kRead);
        e.time = at;
        QCOMPARE(TrafficLog::line(e),
                 QStringLiteral("2026-12-17 21:37:50.123 +08:00 发送 01 03 00 00 00 03 05 CB"));
        QCOMPARE(TrafficLog::line(e, TrafficLog::Stamp::Machine),
                 QStringLiteral("2026-12-17T13:37:50.123Z 发送 01 03 00 00 00 03 05 CB"));

        // The traffic view shows local time; the file saved says UTC and writes it.
        Bench b;
        QVERIFY(b.read(sim::Fault::None));
        TrafficWindow& t = b.w->trafficWindow();
        t.show();
        const QString shown = t.view()->topLevelItem(1)->text(TimeColumn);
        QVERIFY2(shown.endsWith(QStringLiteral(" +08:00")), qPrintable(shown));
        QTemporaryDir dir;
        QString error;
        const QString path = dir.filePath(QStringLiteral("traffic.txt"));
        QVERIFY2(t.saveTo(path, &error), qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(lines.size() > 2);
        QVERIFY(lines.first().startsWith(u'#') && lines.first().contains(QStringLiteral("UTC")));
        for (const QString& line : lines.mid(1))
            QVERIFY2(QRegularExpression(
                         QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z "))
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));

        // The trend's time axis names the offset.
        b.w->toolsMenu()->findChild<QAction*>(QStringLiteral("actTrend"))->trigger();
        auto* trend = b.w->findChild<TrendWindow*>();
        QVERIFY(trend);
        QStringList titles;
        for (const QAbstractAxis* axis :
             const_cast<QLineSeries*>(trend->series(analysis::Channel::Ph))->attachedAxes())
            titles << axis->titleText();
        QVERIFY2(titles.join(u'|').contains(QStringLiteral("UTC+08:00")),
                 qPrintable(titles.join(u'|')));
    }

    // After a switch at run time nothing of the traffic and trend windows stays in the old
    // language: header, filter, toggle, verdicts, unfolded fields, legend and axis titles.
    void toolWindowsSwitchLanguage() {
        Bench b;
        QVERIFY(b.read(sim::Fault::None));
        QVERIFY(b.read(sim::Fault::BadCrc));
        TrafficWindow& t = b.w->trafficWindow();
        t.show();
        QTreeWidget* view = t.view();
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            view->topLevelItem(i)->setExpanded(true);
        b.w->toolsMenu()->findChild<QAction*>(QStringLiteral("actTrend"))->trigger();
        auto* trend = b.w->findChild<TrendWindow*>();
        QVERIFY(trend);

        QVERIFY(language::apply(language::English));
        QCoreApplication::sendPostedEvents();
        QStringList chinese;
        auto check = [&chinese](const QString& where, const QString& text) {
            if (text.contains(Han))
                chinese << where + QLatin1String(": ") + text;
        };
        for (int c = 0; c < view->columnCount(); ++c)
            check(QStringLiteral("header"), view->headerItem()->text(c));
        auto* filter = t.findChild<QComboBox*>(QStringLiteral("cmbTrafficFilter"));
        for (int i = 0; i < filter->count(); ++i)
            check(QStringLiteral("filter"), filter->itemText(i));
        check(QStringLiteral("toggle"),
              t.findChild<QPushButton*>(QStringLiteral("cmdFollow"))->text());
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = view->topLevelItem(i);
            if (item->isFirstColumnSpanned())
                continue; // an event says what was said then
            for (int c = 0; c < view->columnCount(); ++c)
                check(QStringLiteral("line %1").arg(i), item->text(c));
            item->setExpanded(true);
            for (int k = 0; k < item->childCount(); ++k)
                for (int c = 0; c < view->columnCount(); ++c)
                    check(QStringLiteral("field of line %1").arg(i), item->child(k)->text(c));
            QVERIFY(item->childCount() > 0);
        }
        for (analysis::Channel ch :
             {analysis::Channel::Ph, analysis::Channel::Mv, analysis::Channel::Ad}) {
            const QLineSeries* s = trend->series(ch);
            check(QStringLiteral("legend"), s->name());
            for (const QAbstractAxis* axis : const_cast<QLineSeries*>(s)->attachedAxes())
                check(QStringLiteral("axis"), axis->titleText());
        }
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QLatin1String("; "))));
        QCOMPARE(trend->series(analysis::Channel::Mv)->name(), QStringLiteral("Voltage (mV)"));
        // The span list is as wide as its longest English item.
        auto* span = trend->findChild<QComboBox*>(QStringLiteral("cboSpan"));
        QVERIFY(span->width() >=
                span->fontMetrics().horizontalAdvance(QStringLiteral("Last 30 minutes")));

        QVERIFY(language::apply(language::Chinese));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(trend->series(analysis::Channel::Mv)->name(), QStringLiteral("电压 (mV)"));
        QCOMPARE(view->headerItem()->text(VerdictColumn), QStringLiteral("判定"));
    }

    // Every control of the layout table, and the footer's, has an accessible name and a
    // description, in the language shown.
    void accessibleNames() {
        Bench b;
        for (const QString& lang : {language::Chinese, language::English}) {
            QVERIFY(language::apply(lang));
            QCoreApplication::sendPostedEvents();
            QStringList missing;
            QStringList names;
            for (const ctl::Control& c : ctl::layout()) {
                auto* w = b.w->findChild<QWidget*>(QString::fromUtf8(c.name));
                QVERIFY2(w, c.name);
                const QString name = w->accessibleName().trimmed();
                const QString description = w->accessibleDescription();
                if (name.isEmpty() || description.isEmpty())
                    missing << QString::fromUtf8(c.name);
                if (lang == language::English && (name.contains(Han) || description.contains(Han)))
                    missing << QString::fromUtf8(c.name) + QLatin1String(" in Chinese: ") + name +
                                   QLatin1String(" / ") + description;
                if (c.kind != ctl::Kind::Label)
                    names << name;
            }
            QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1String("; "))));
            // A screen reader tells the controls apart by their names.
            QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        }
        QVERIFY(language::apply(language::Chinese));
        QCoreApplication::sendPostedEvents();
        auto* rate = b.w->findChild<QWidget*>(ctl::Combo2);
        QCOMPARE(rate->accessibleName(), QStringLiteral("波特率"));
        QAccessibleInterface* a =
            QAccessible::queryAccessibleInterface(b.w->findChild<QWidget*>(ctl::cmdChangeID));
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("执行地址修改"));
        QCOMPARE(a->text(QAccessible::Description),
                 QStringLiteral("把传感器的地址从当前地址改为新地址"));
    }

    // What shows a value lets a screen reader read it: the counters, the status line and the
    // lamp are named by what they are followed by what they show (the lamp's colour and what
    // it means), in the language shown, and their names follow what they show; the port and
    // rate lists are named by what they are, their choice readable as their value.
    void accessibleValues_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("meaning"); // the name, or how it begins
        QTest::addColumn<QString>("value");   // in the name or as the value; "" what it shows
        const QString zh = language::Chinese;
        const QString en = language::English;
        QTest::newRow("events") << ctl::lblErrCounter << zh << "通讯事件数"
                                << "";
        QTest::newRow("polls") << ctl::lblCounter << zh << "轮询次数"
                               << "";
        QTest::newRow("status line") << ctl::lblStatus << zh << "状态栏"
                                     << "";
        QTest::newRow("lamp") << ctl::Picture2 << zh << "状态指示灯"
                              << "绿灯（收到应答";
        QTest::newRow("port list") << ctl::Combo1 << zh << "串口号"
                                   << "COM1";
        QTest::newRow("rate list") << ctl::Combo2 << zh << "波特率"
                                   << "19200";
        QTest::newRow("polls, English") << ctl::lblCounter << en << "Polls"
                                        << "";
        QTest::newRow("status line, English") << ctl::lblStatus << en << "Status line"
                                              << "";
        QTest::newRow("lamp, English") << ctl::Picture2 << en << "Status lamp"
                                       << "Green lamp (reply received";
        QTest::newRow("port list, English") << ctl::Combo1 << en << "Port"
                                            << "COM1";
    }
    void accessibleValues() {
        QFETCH(QString, control);
        QFETCH(QString, lang);
        QFETCH(QString, meaning);
        QFETCH(QString, value);
        Bench b;
        b.w->setText(ctl::txtTimerSet, QStringLiteral("50"));
        b.w->logic().polling().cmdOneM_Click();
        QTRY_VERIFY(b.w->text(ctl::lblCounter).toInt() >= 2 &&
                    b.w->text(ctl::lblErrCounter).toInt() >= 2);
        b.w->logic().polling().cmdStopOnce_Click();
        QTRY_COMPARE(b.w->lamp(), Lamp::Green);
        QVERIFY(language::apply(lang));
        QCoreApplication::sendPostedEvents();

        QWidget* w = b.w->findChild<QWidget*>(control);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        QVERIFY(a);
        const QString name = a->text(QAccessible::Name);
        const QString description = a->text(QAccessible::Description);
        const QString shown = value.isEmpty() ? b.w->text(control) : value;
        QVERIFY(!shown.isEmpty() && shown != QLatin1String("0"));
        if (a->role() == QAccessible::ComboBox) {
            QCOMPARE(name, meaning);
            QCOMPARE(a->text(QAccessible::Value), shown);
        } else {
            QVERIFY2(name.startsWith(meaning) && name.contains(shown), qPrintable(name));
        }
        QVERIFY(!description.isEmpty() && description != name);
        if (lang == language::English)
            QVERIFY2(!(name + description).contains(Han), qPrintable(name + description));
    }

    // Each lamp image is named by its colour, and says what it means.
    void lampImagesNamed() {
        Bench b;
        QStringList names;
        for (const QString& image : {ctl::imgNotConnected, ctl::ImgYellow, ctl::imgConnected}) {
            QAccessibleInterface* a =
                QAccessible::queryAccessibleInterface(b.w->findChild<QWidget*>(image));
            names << a->text(QAccessible::Name);
            QVERIFY(!a->text(QAccessible::Description).isEmpty());
        }
        QCOMPARE(names, (QStringList{"红灯", "黄灯", "绿灯"}));
        // The lamp starts red, and says so.
        QVERIFY(b.w->findChild<QWidget*>(ctl::Picture2)->accessibleName().contains(names[0]));
    }

    // The causes the layers below give (the client, the serial line, the MQTT publisher, the
    // system, libmosquitto) come in the window's language: no English in the Chinese window,
    // no Chinese in the English one.
    void causesInTheWindowsLanguage_data() {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("shown"); // a pattern of the text shown
        const QString zh = language::Chinese;
        const QString en = language::English;
        auto row = [](const char* name, Cause c, const QString& lang, const char* shown) {
            QTest::newRow(name) << int(c) << lang << QString::fromUtf8(shown);
        };
        row("finder", Cause::FinderPortClosed, zh, "^无法开始查找：串口未打开$");
        row("finder, English", Cause::FinderPortClosed, en,
            "^Cannot start the search: the serial port is closed$");
        row("device removed", Cause::DeviceRemoved, zh, "^串口设备已断开：.+（设备已拔出）$");
        row("device removed, English", Cause::DeviceRemoved, en,
            R"(^Serial device gone: .+ \(device removed\)$)");
        row("broker away", Cause::BrokerAway, zh,
            R"(^MQTT 服务器不在，排队 \d+ 条：连接被拒绝，[\d.]+ 秒后重试$)");
        row("broker away, English", Cause::BrokerAway, en,
            R"(^MQTT broker away, \d+ queued: Connection refused, trying again in [\d.]+ s$)");
        row("certificate", Cause::BrokerCertificate, zh,
            "^MQTT 服务器证书未通过检查：TLS：服务器出示的证书不属于 "
            "127.0.0.1（主机名检查未通过）$");
        row("certificate, English", Cause::BrokerCertificate, en,
            R"(^MQTT broker's certificate failed its checks: TLS: the certificate it showed is )"
            R"(not for 127\.0\.0\.1 \(the host name check failed\)$)");
    }
    void causesInTheWindowsLanguage() {
        QFETCH(int, cause);
        QFETCH(QString, lang);
        QFETCH(QString, shown);
        const auto c = Cause(cause);
        if ((c == Cause::BrokerAway || c == Cause::BrokerCertificate) &&
            !test::Broker::missing().isEmpty())
            QSKIP(qPrintable(test::Broker::missing()));
        QVERIFY(language::apply(lang));
        QCoreApplication::sendPostedEvents();
        Bench b;
        auto* publishing = b.w->findChild<MqttPublishing*>(QStringLiteral("mqttPublishing"));
        QVERIFY(publishing);
        const MqttDialog dialog(*publishing, b.w.get());
        auto* mqttState = dialog.findChild<QLabel*>(QStringLiteral("lblMqttState"));
        std::function<QString()> text;
        std::unique_ptr<FinderDialog> finder;
        test::TestCa ca;
        std::unique_ptr<test::Broker> broker;
        switch (c) {
        case Cause::FinderPortClosed:
            // COM9 stands for no device: the search cannot open it.
            QVERIFY(!b.w->logic().ports().usePort(9));
            finder = std::make_unique<FinderDialog>(*b.w);
            QVERIFY(!finder->startSearch());
            text = [&finder] { return finder->resultText(); };
            break;
        case Cause::DeviceRemoved:
            b.far.ports().unlink(1);
            b.far.hangUp();
            text = [&b] { return b.w->text(ctl::lblStatus); };
            break;
        case Cause::BrokerAway: {
            MqttSettings s;
            s.url = QStringLiteral("mqtt://127.0.0.1:%1").arg(test::freePort()); // nobody there
            QString error;
            QVERIFY2(publishing->start(s, {}, &error), qPrintable(error));
            text = [mqttState] { return mqttState->text(); };
            break;
        }
        case Cause::BrokerCertificate: {
            QVERIFY(ca.ok());
            broker = std::make_unique<test::Broker>(
                QString(), QString(), ca.server(QStringLiteral("DNS:broker.example")));
            QVERIFY2(broker->problem().isEmpty(), qPrintable(broker->problem()));
            MqttSettings s;
            s.url = broker->url();
            s.caFile = ca.caFile();
            QString error;
            QVERIFY2(publishing->start(s, {}, &error), qPrintable(error));
            QTRY_VERIFY_WITH_TIMEOUT(
                publishing->publisher().state() == publish::MqttPublisher::State::Refused, 10000);
            text = [mqttState] { return mqttState->text(); };
            break;
        }
        }
        const QRegularExpression pattern(shown);
        QTRY_VERIFY2_WITH_TIMEOUT(pattern.match(text()).hasMatch(), qPrintable(text()), 10000);
        if (lang == language::English)
            QVERIFY2(!text().contains(Han), qPrintable(text()));
        if (c == Cause::BrokerCertificate) {
            // The footer says what was refused: not the login.
            auto* footer = b.w->findChild<QLabel*>(QStringLiteral("lblMqtt"));
            QVERIFY(footer->isVisibleTo(b.w.get()));
            QVERIFY2(footer->text() == publishing->stateText() &&
                         !footer->text().contains(lang == language::English ? "password" : "密码"),
                     qPrintable(footer->text()));
        }
        publishing->publisher().stop();
    }

    // While the MQTT state shows in the footer, the status line ends before it (a status too
    // long for what is left is cut with "…", whole in its tooltip and accessible name), and
    // takes its whole width again once publishing stops.
    void statusLineBesideTheMqttState() {
        if (!test::Broker::missing().isEmpty())
            QSKIP(qPrintable(test::Broker::missing()));
        Bench b;
        b.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(b.w.get()));
        auto* status = b.w->findChild<QLabel*>(ctl::lblStatus);
        const int fullWidth = status->width();
        test::Broker broker;
        QVERIFY2(broker.problem().isEmpty(), qPrintable(broker.problem()));
        auto* publishing = b.w->findChild<MqttPublishing*>(QStringLiteral("mqttPublishing"));
        MqttSettings s;
        s.url = broker.url();
        QString error;
        QVERIFY2(publishing->start(s, {}, &error), qPrintable(error));
        QTRY_VERIFY(publishing->publisher().state() == publish::MqttPublisher::State::Connected);
        auto* footer = b.w->findChild<QLabel*>(QStringLiteral("lblMqtt"));
        QVERIFY(footer->isVisible());
        QVERIFY(status->geometry().right() < footer->geometry().left());
        QVERIFY(footer->width() >= footer->fontMetrics().horizontalAdvance(footer->text()));
        QVERIFY(b.read(sim::Fault::None));
        const QString said = b.w->text(ctl::lblStatus);
        QVERIFY(!said.isEmpty());
        QCOMPARE(status->toolTip(), said);
        QVERIFY(status->accessibleName().endsWith(said));
        publishing->stop(0);
        QTRY_VERIFY(!footer->isVisible());
        QCOMPARE(status->width(), fullWidth);
    }

    // Tab walks the controls in the order of the work; the hidden and unseen ones are passed.
    void tabOrder() {
        Bench b;
        b.w->show();
        QVERIFY(QTest::qWaitForWindowActive(b.w.get()));
        QStringList expected;
        for (const char* name : ctl::tabOrder()) {
            const QWidget* w = b.w->findChild<QWidget*>(QString::fromUtf8(name));
            if (w->isVisible())
                expected << QString::fromUtf8(name);
        }
        QVERIFY(!expected.contains(QStringLiteral("cmdSet(2)")));
        // The window opens with the focus on the first.
        QWidget* first = QApplication::focusWidget();
        QVERIFY(first);
        QCOMPARE(first->objectName(), expected.first());
        QStringList walked{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* f = QApplication::focusWidget();
            // A drop-down's edit field has the focus on its behalf.
            while (f && f->objectName().isEmpty())
                f = f->parentWidget();
            walked << (f ? f->objectName() : QString());
        }
        QCOMPARE(walked, expected);
    }

    void qtOwnTextsInChinese() {
        if (QLibraryInfo::path(QLibraryInfo::TranslationsPath).isEmpty() ||
            !QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_zh_CN.qm")))
            QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
        QVERIFY(language::apply(language::Chinese));
        QVERIFY(language::qtChineseLoaded());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        QVERIFY(language::apply(language::English));
        QVERIFY(!language::qtChineseLoaded());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    }

    // The sessions to make a record from: newest first, with port, sensor and whether the
    // session ended cleanly; a file that is no journal is left out.
    void sessionList() {
        QTemporaryDir dir;
        auto write = [&dir](const QString& name, const QString& port, int address, bool ended) {
            commissioning::SessionJournal journal(QStringLiteral("1.0"));
            QVERIFY(journal.open(dir.filePath(name)));
            QVERIFY(journal.sessionStarted());
            QVERIFY(journal.portOpened(port, 9600));
            QVERIFY(journal.addressRead(address));
            if (ended)
                QVERIFY(journal.sessionEnded());
            QTest::qWait(20); // the next one starts later
        };
        write(QStringLiteral("a.jsonl"), QStringLiteral("COM3"), 5, true);
        write(QStringLiteral("b.jsonl"), QStringLiteral("COM7"), 12, false);
        QFile other(dir.filePath(QStringLiteral("c.jsonl")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not a journal\n");
        other.close();

        const QList<SessionSummary> sessions = listSessions(dir.path());
        QCOMPARE(sessions.size(), 2);
        QCOMPARE(sessions[0].port, QStringLiteral("COM7"));
        QCOMPARE(sessions[0].address, std::optional<int>(12));
        QVERIFY(!sessions[0].endedCleanly);
        QCOMPARE(sessions[1].port, QStringLiteral("COM3"));
        QVERIFY(sessions[1].endedCleanly);
        QVERIFY(sessions[0].startedAt > sessions[1].startedAt);

        // The dialog shows them so, the session going on marked, and hands back the one chosen.
        SessionListDialog dialog(dir.path(), dir.filePath(QStringLiteral("b.jsonl")));
        QTreeWidget* list = dialog.list();
        QCOMPARE(list->topLevelItemCount(), 2);
        QVERIFY(list->topLevelItem(0)->text(0).endsWith(QStringLiteral(" +08:00")));
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("COM7，9600 波特"));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("地址 12"));
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("本次会话，进行中"));
        QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("正常结束"));
        list->setCurrentItem(list->topLevelItem(1));
        dialog.findChild<QPushButton*>(QStringLiteral("cmdMakeRecord"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenPath(),
                 QFileInfo(dir.filePath(QStringLiteral("a.jsonl"))).absoluteFilePath());
    }

    // Files go to Documents where there is such a folder, else home, never the working
    // directory.
    void documentsOrHome() {
        QTemporaryDir home;
        const QByteArray was = qgetenv("HOME");
        const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        const QString without = documentsFolder();
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        const QString with = documentsFolder();
        qputenv("HOME", was);
        if (xdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg);
        QCOMPARE(without, QDir(home.path()).absolutePath());
        QCOMPARE(with, QDir(home.path()).absoluteFilePath(QStringLiteral("Documents")));
    }
};

QTEST_MAIN(tst_toolwindows)
#include "tst_toolwindows.moc"
