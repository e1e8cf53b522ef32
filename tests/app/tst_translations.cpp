/*
 * Checks the English translation in two places: in the translation file, read as XML, and in live
 * windows built from the control layout. readTs() feeds the two checks of the file; translatable()
 * and shownText() pick and read the captions in windows, and roomFor() tells how much space each
 * has. The language holds for the whole process, so initTestCase() sets it to Chinese, cleanup()
 * puts it back after each test, and a test that needs English applies it itself. Saved choices are
 * kept apart from the user's own by Qt's test mode, which has to be on before a settings path is
 * asked for.
 */
#include "app/simulation.h"
#include "form/controls.h"
#include "tests/support/settingsdir.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/trafficwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QXmlStreamReader>

using namespace phcom;

namespace {

// One message element of the file. An empty type means a finished translation; lupdate marks
// others there, for example as "unfinished".
struct Message {
    QString context, source, translation, type;
};

// The messages of the translation file as lupdate wrote them.
QList<Message> readTs(QString* error) {
    // Only failures write to *error, so the caller passes an empty string and takes an empty one
    // afterwards as success. After an XML error the messages read so far still come back.
    QFile file(QStringLiteral(PHCOM_TS));
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Message> messages;
    QString context;
    QXmlStreamReader xml(&file);
    // Works in document order: a context's name comes before its messages, and source and
    // translation fill in the message opened last. An XML error also ends the loop, because
    // atEnd() is then true.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            messages.append({context, {}, {}, {}});
        } else if (xml.name() == QLatin1String("source")) {
            messages.last().source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            messages.last().type = xml.attributes().value(QLatin1String("type")).toString();
            // Child elements are included because a translation may hold some, such as the plural
            // forms; by default readElementText() treats a child element as an error.
            messages.last().translation =
                xml.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return messages;
}

// Yields each numbered placeholder once, in sorted order, so that two languages may place or
// repeat them differently: "%2 of %1" and "%1: %2, %1" both give "%1", "%2".
QStringList placeholders(const QString& text) {
    static const QRegularExpression number(QStringLiteral("%(\\d+)"));
    QStringList found;
    for (const auto& m : number.globalMatch(text))
        found << m.captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

// True when the caption holds at least one Chinese character (the CJK block U+4E00 to U+9FFF).
// Captions made of digits or Latin letters alone have nothing to translate and are passed over.
bool translatable(const ctl::Control& c) {
    return QString::fromUtf8(c.text).contains(
        QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
}

// Widgets of other kinds give an empty string, which the search for leftover Chinese passes over.
QString shownText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title();
    return QString();
}

// The width a control's text may take: its own, less what widgets stacked above it cover
// from the right (a label runs on under the text box beside it).
int roomFor(QWidget* w) {
    // Siblings share one parent, so their x positions compare directly. A label at x 100, 200
    // wide, under a text box at x 180 has room for 80 pixels.
    int room = w->width();
    const QObjectList& siblings = w->parentWidget()->children();
    // The order of children is the stacking order, so only those after w can cover it.
    for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
        auto* above = qobject_cast<QWidget*>(siblings[i]);
        // The window is never shown in these tests, so isVisible() would be false throughout;
        // isVisibleTo() asks whether the sibling would show along with its parent. A sibling
        // starting at or left of w is left out, as it would bring the room to zero or below.
        if (!above || !above->isVisibleTo(w->parentWidget()) ||
            !above->geometry().intersects(w->geometry()) || above->x() <= w->x())
            continue;
        room = qMin(room, above->x() - w->x());
    }
    return room;
}

} // namespace

// The English translation: every text translated, each shown text tracing back to one
// source, every English caption of the window within its control, and the switch at run
// time that changes the captions and leaves the operator's entries alone.
class tst_translations : public QObject {
    Q_OBJECT

    // Where the language choice is saved (test mode: under ~/.qttest).
    static QString iniPath() {
        // Worked out at each call and not kept in a constant, because the answer changes once test
        // mode is on.
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath(QStringLiteral("phcom.ini"));
    }
    static void clearSaved() { QFile::remove(iniPath()); }

  private slots:
    void initTestCase() {
        // Must come before clearSaved(): without test mode the path is that of the real settings,
        // and the user's own phcom.ini would be deleted.
        QStandardPaths::setTestModeEnabled(true);
        clearSaved();
        QVERIFY(language::apply(language::Chinese));
    }
    // Qt Test calls this after every test function and every data row, failed ones too, so a test
    // that stops while English is on does not upset the next.
    void cleanup() {
        language::apply(language::Chinese);
        clearSaved();
    }

    void everyTextTranslated() {
        QString error;
        const QList<Message> messages = readTs(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Guards against a file that reads well but is nearly empty, for which the loop below
        // would pass without checking much.
        QVERIFY(messages.size() > 100);
        for (const Message& m : messages) {
            const QByteArray where = (m.context + QLatin1String(": ") + m.source).toUtf8();
            QVERIFY2(m.type.isEmpty(), where + " is " + m.type.toUtf8());
            QVERIFY2(!m.translation.trimmed().isEmpty(), where + " has no translation");
            // A number missing from the translation would drop a value from the shown text, and an
            // extra one would be left standing as a bare "%2".
            QCOMPARE(placeholders(m.translation), placeholders(m.source));
        }
    }

    // The switch finds the source of a text from the text shown, so a text shown must come
    // from one source only: one source has one English, and two sources never share one.
    void eachTextFromOneSource() {
        QString error;
        const QList<Message> messages = readTs(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // english maps source to translation, chinese maps translation to source. Looking up with
        // the current text as the default lets a first occurrence pass. If sources A and B both
        // became "Open", B would find A under "Open" and fail; the same source with the same
        // translation in two contexts passes.
        QHash<QString, QString> english, chinese;
        for (const Message& m : messages) {
            const QString before = english.value(m.source, m.translation);
            QVERIFY2(before == m.translation, qPrintable(m.source + QLatin1String(": ") + before +
                                                         QLatin1String(" / ") + m.translation));
            english.insert(m.source, m.translation);
            const QString other = chinese.value(m.translation, m.source);
            QVERIFY2(other == m.source, qPrintable(m.translation + QLatin1String(": ") + other +
                                                   QLatin1String(" / ") + m.source));
            chinese.insert(m.translation, m.source);
            // Nor may an English text be a Chinese source of another text.
            QVERIFY2(m.translation == m.source || !english.contains(m.translation) ||
                         english.value(m.translation) == m.translation,
                     qPrintable(m.translation));
        }
    }

    void englishFitsTheControls() {
        // Comes before the window is built, so its captions are English from the start.
        QVERIFY(language::apply(language::English));
        frmMain window;
        int checked = 0;
        QStringList tooWide;
        for (const ctl::Control& c : ctl::layout()) {
            if (!translatable(c))
                continue;
            auto* w = window.findChild<QWidget*>(QString::fromUtf8(c.name));
            QVERIFY2(w, c.name);
            const QString text = shownText(w);
            QVERIFY2(text != QString::fromUtf8(c.text), c.name); // translated
            const QFontMetrics fm(w->font());
            int room = roomFor(w);
            // A push button loses its margin on both sides.
            if (qobject_cast<QPushButton*>(w))
                room -= 2 * w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
            else if (qobject_cast<QGroupBox*>(w))
                room -= fm.height(); // the caption starts in from the frame's corner
            // The height of 10000 is no limit in practice: the text wraps at the room's width and
            // the rectangle tells how tall it becomes.
            const QRect needed =
                fm.boundingRect(QRect(0, 0, room, 10000), Qt::AlignLeft | Qt::TextWordWrap, text);
            // Text that can run over several lines is judged by its height, the rest by its width.
            // In a room of 80 pixels a plain caption 95 wide is reported; a wrapping label is
            // reported only when its lines together stand taller than the control.
            const bool wraps = text.contains(QLatin1Char('\n')) ||
                               (qobject_cast<QLabel*>(w) && static_cast<QLabel*>(w)->wordWrap());
            if (wraps && needed.height() > w->height())
                tooWide << QStringLiteral("%1 \"%2\": %3 px high, room for %4")
                               .arg(c.name, text)
                               .arg(needed.height())
                               .arg(w->height());
            else if (!wraps && fm.horizontalAdvance(text) > room)
                tooWide << QStringLiteral("%1 \"%2\": %3 px wide, room for %4")
                               .arg(c.name, text)
                               .arg(fm.horizontalAdvance(text))
                               .arg(room);
            ++checked;
        }
        // Captions that do not fit are gathered first, so that one run names them all.
        QVERIFY2(tooWide.isEmpty(), qPrintable(tooWide.join(QLatin1String("; "))));
        // Keeps the loop from passing because it skipped controls. The number has to follow when a
        // caption with Chinese text is added to the layout or taken out.
        QCOMPARE(checked, 42);
    }

    // In English no Chinese is left in the window, its menus or its tool windows: a text
    // that lupdate files under another context than the one it is looked up in stays Chinese.
    void noChineseLeftInEnglish() {
        test::SettingsDirGuard settings;
        QVERIFY(language::apply(language::English));
        frmMain window;
        // This sink does nothing with the messages it is handed; only the texts standing in the
        // windows count here.
        window.setMessageSink([](const QString&, const QString&, MsgIcon) {});
        window.load();
        // The reference is dropped: the call is made so that the window exists when the search
        // below goes through the children.
        window.trafficWindow();
        // The further windows, opened from the tools menu.
        for (const char* name : {"actFinder", "actTrend", "actElectrodeCheck"}) {
            QAction* open = window.findChild<QAction*>(QLatin1String(name));
            QVERIFY2(open, name);
            open->trigger();
        }
        QStringList chinese;
        // Notes the object's name with the text, so a failure lists every leftover and where it
        // sits. Empty texts pass.
        auto check = [&chinese](const QObject* o, const QString& text) {
            if (text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
                chinese << o->objectName() + QLatin1String(": ") + text;
        };
        // The search goes down through all descendants but leaves out the window itself, whose
        // title is checked at the end.
        for (QWidget* w : window.findChildren<QWidget*>()) {
            check(w, shownText(w));
            check(w, w->toolTip());
            check(w, w->windowTitle());
            if (auto* menu = qobject_cast<QMenu*>(w);
                menu && !menu->menuAction()->objectName().startsWith(QLatin1String("actLanguage")))
                check(menu, menu->title());
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                for (int i = 0; i < combo->count(); ++i)
                    check(combo, combo->itemData(i, Qt::ToolTipRole).toString());
            }
        }
        for (QAction* a : window.findChildren<QAction*>()) {
            // An action that opens a menu is skipped because the menu's title was checked among
            // the widgets.
            if (a->objectName().startsWith(QLatin1String("actLanguage")) || a->menu())
                continue; // the language menu names each language in itself
            check(a, a->text());
            check(a, a->toolTip());
        }
        check(&window, window.windowTitle());
        QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(QLatin1String("; "))));
    }

    void switchesAtRunTime() {
        test::SettingsDirGuard settings;
        frmMain window;
        // An operator's entry and a running count, which must come through every switch below
        // unchanged.
        window.setText(ctl::txtStationID, QStringLiteral("12"));
        window.setText(ctl::lblErrCounter, QStringLiteral("5"));
        const QString chineseTitle = window.windowTitle();
        QAction* traffic = window.toolsMenu()->findChild<QAction*>(QStringLiteral("actTraffic"));
        QVERIFY(traffic);
        const QString chineseTraffic = traffic->text();
        // A tool window made before the switch follows it too.
        QWidget& trafficWindow = window.trafficWindow();
        const QString chineseTrafficTitle = trafficWindow.windowTitle();
        // The status line shown before the switch, a text with a number in it, is shown again
        // in the new language.
        const auto status = [] {
            return QCoreApplication::translate("Status", "参数已写入：%1").arg(7);
        };
        window.setStatus(status, Tone::Good);

        // Goes there, back and there again: the second switch to English starts from captions that
        // a switch restored, not from those the window was built with.
        for (const QString& lang : {language::English, language::Chinese, language::English}) {
            QVERIFY(language::apply(lang));
            QCOMPARE(language::current(), lang);
            // No event loop runs here, so the posted events have to be delivered by hand before
            // the captions are compared.
            QCoreApplication::sendPostedEvents(); // the LanguageChange events
            const bool english = lang == language::English;
            for (const ctl::Control& c : ctl::layout()) {
                if (!translatable(c))
                    continue;
                const QString source = QString::fromUtf8(c.text);
                const QString expected =
                    english ? QCoreApplication::translate("Layout", c.text) : source;
                QCOMPARE(shownText(window.findChild<QWidget*>(QString::fromUtf8(c.name))),
                         expected);
            }
            QCOMPARE(window.findChild<QWidget*>(ctl::lblErrCounter)->toolTip(),
                     english ? QStringLiteral("Error rate") : QStringLiteral("误码率"));
            // Chinese has to bring back the very title noted at the start, and English has to
            // differ from it; the same pattern serves the texts below.
            QCOMPARE(window.windowTitle() == chineseTitle, !english);
            QCOMPARE(traffic->text() == chineseTraffic, !english);
            // COM16 is no device here: its tooltip says so in the language shown.
            const auto* ports = window.findChild<QComboBox*>(ctl::Combo1);
            // Entries count from 0, so COM16 is entry 15.
            QCOMPARE(ports->itemData(15, Qt::ToolTipRole).toString(),
                     english ? QStringLiteral("COM16: no device")
                             : QStringLiteral("COM16: 无此设备 (no device)"));
            QCOMPARE(trafficWindow.windowTitle() == chineseTrafficTitle, !english);
            const QString shownStatus = window.findChild<QLabel*>(ctl::lblStatus)->text();
            QCOMPARE(shownStatus == QStringLiteral("参数已写入：7"), !english);
            QCOMPARE(shownStatus, status());
            // What the operator typed and the counts stay.
            QCOMPARE(window.text(ctl::txtStationID), QStringLiteral("12"));
            QCOMPARE(window.text(ctl::lblErrCounter), QStringLiteral("5"));
        }
        // The last pass of the loop was English.
        QCOMPARE(window.windowTitle(), QStringLiteral("phcom pH sensor tool — Modbus RTU"));
    }

    void choice_data() {
        QTest::addColumn<QString>("saved"); // "" none, else the value in phcom.ini
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "zh";
        QTest::newRow("option") << ""
                                << "en"
                                << "en";
        QTest::newRow("saved") << "en"
                               << ""
                               << "en";
        QTest::newRow("option over saved") << "en"
                                           << "zh"
                                           << "zh";
        QTest::newRow("saved unknown") << "fr"
                                       << ""
                                       << "zh";
    }
    void choice() {
        QFETCH(QString, saved);
        QFETCH(QString, option);
        QFETCH(QString, chosen);
        // An empty value writes nothing, so those rows meet a missing setting and not an empty
        // one. The temporary QSettings is destroyed at the end of the statement, which writes the
        // file before choose() reads it.
        if (!saved.isEmpty())
            QSettings(iniPath(), QSettings::IniFormat).setValue(QStringLiteral("language"), saved);
        QCOMPARE(language::choose(option), chosen);
    }

    // The tools menu switches and remembers the choice for the next start.
    void menuSwitchesAndRemembers() {
        test::SettingsDirGuard settings;
        frmMain window;
        auto* en = window.toolsMenu()->findChild<QAction*>(QStringLiteral("actLanguage_en"));
        auto* zh = window.toolsMenu()->findChild<QAction*>(QStringLiteral("actLanguage_zh"));
        QVERIFY(en && zh);
        en->trigger();
        QCOMPARE(language::current(), language::English);
        QCOMPARE(window.text(QStringLiteral("Frame10")), QStringLiteral("Modbus settings"));
        QCOMPARE(language::saved(), language::English);
        // An empty option stands for a start without --lang, where the saved choice decides.
        QCOMPARE(language::choose(QString()), language::English);
        zh->trigger();
        QCOMPARE(language::current(), language::Chinese);
        QCOMPARE(window.text(QStringLiteral("Frame10")), QStringLiteral("MODBUS设置"));
        QCOMPARE(language::saved(), language::Chinese);
    }

    // The caption of a window on the virtual sensor keeps its note through the switch, in
    // the language shown, once.
    void simulationNoteFollows() {
        test::SettingsDirGuard settings;
        // Declared before the window and so destroyed after it: the window never outlives the
        // simulation attached to it.
        Simulation simulation;
        QString error;
        QVERIFY2(simulation.start(&error), qPrintable(error));
        frmMain window;
        window.load();
        simulation.attach(window);
        const QString chinese = QStringLiteral(
            "phcom pH 传感器调试工具 — Modbus RTU — 已连接虚拟传感器 (virtual sensor, COM1)");
        QCOMPARE(window.windowTitle(), chinese);
        QVERIFY(language::apply(language::English));
        // QTRY_COMPARE runs the event loop until the title matches or its time is up, as the
        // caption follows by posted events. Comparing the whole title also catches a note added
        // twice.
        QTRY_COMPARE(window.windowTitle(),
                     QStringLiteral("phcom pH sensor tool — Modbus RTU — virtual sensor on COM1"));
        QVERIFY(language::apply(language::Chinese));
        QTRY_COMPARE(window.windowTitle(), chinese);
    }

    // A refused language leaves the current one in place; Chinese is in force here from
    // initTestCase() or the last cleanup().
    void unknownLanguageRefused() {
        QVERIFY(!language::apply(QStringLiteral("fr")));
        QCOMPARE(language::current(), language::Chinese);
    }
};

// Widgets need a QApplication, so unlike a test with a core application only, this one needs a Qt
// platform to run on, offscreen included.
QTEST_MAIN(tst_translations)
#include "tst_translations.moc"
