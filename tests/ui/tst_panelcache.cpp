// The value boxes' panels drawn once and copied: a box whose text changes colour (stale grey,
// black again, with every other reply on a faulty line) keeps its panel, one whose panel
// colours change gets a new one. Keyed by the palette's own cache key, every colour set anew
// drew and cached another panel, filling the pixmap cache to its limit.

#include "tests/support/settingsdir.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/panelcache.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPixmapCache>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace phcom;

namespace {

void setRole(QWidget& w, QPalette::ColorRole role, const QColor& color) {
    QPalette pal = w.palette();
    pal.setColor(role, color);
    w.setPalette(pal);
}

} // namespace

class tst_panelcache : public QObject {
    Q_OBJECT

  private slots:
    void init() { QPixmapCache::clear(); }

    void panelFollowsItsColoursOnly_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("newPanel");
        QTest::newRow("text") << int(QPalette::Text) << false;
        QTest::newRow("window text") << int(QPalette::WindowText) << false;
        QTest::newRow("highlighted text") << int(QPalette::HighlightedText) << false;
        QTest::newRow("base") << int(QPalette::Base) << true;
        QTest::newRow("window") << int(QPalette::Window) << true;
        QTest::newRow("highlight") << int(QPalette::Highlight) << true;
    }
    // Forty changes between two colours: no new panel for a text colour, one (the second
    // colour's, then both found in the cache) for a colour the panel is drawn in.
    void panelFollowsItsColoursOnly() {
        QFETCH(int, role);
        QFETCH(bool, newPanel);
        QLineEdit edit;
        edit.setStyle(new PanelCache(&edit));
        edit.resize(120, 26);
        const auto r = QPalette::ColorRole(role);
        const QColor first = edit.palette().color(r);
        const QColor second(0x12, 0x9a, 0x3c);
        edit.grab();
        const quint64 before = PanelCache::drawn();
        QImage last;
        for (int i = 0; i < 40; ++i) {
            setRole(edit, r, i % 2 ? first : second);
            last = edit.grab().toImage();
        }
        QCOMPARE(PanelCache::drawn() - before, quint64(newPanel ? 1 : 0));
        // The copy is the panel of the colours in force: the base fills the middle.
        if (r == QPalette::Base) {
            setRole(edit, r, second);
            const QImage shown = edit.grab().toImage();
            QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), second);
        }
    }

    // The window's value boxes through a faulty line's colours: grey, then black again.
    void windowBoxesKeepTheirPanels() {
        QStandardPaths::setTestModeEnabled(true);
        test::SettingsDirGuard settings;
        // A first start, without the guide's offer standing over the window.
        QSettings(language::settingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("guide/offerAtStart"), false);
        frmMain w;
        w.setMessageSink([](const QString&, const QString&, MsgIcon) {});
        w.show();
        QCoreApplication::processEvents();
        w.grab();
        const quint64 before = PanelCache::drawn();
        for (int i = 0; i < 30; ++i) {
            for (int k = 0; k < 3; ++k)
                w.setForeColor(QStringLiteral("txtValue(%1)").arg(k),
                               i % 2 ? 0x000000u : 0x808080u);
            w.grab();
        }
        QCOMPARE(PanelCache::drawn() - before, quint64(0));
        QFile::remove(language::settingsFile());
    }
};

QTEST_MAIN(tst_panelcache)
#include "tst_panelcache.moc"
