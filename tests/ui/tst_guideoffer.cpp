// The guide offered at a first start: only when no port is saved, until the operator asks
// never to be offered it again; its button opens the guide.

#include "tests/support/settingsdir.h"
#include "ui/frmmain.h"
#include "ui/language.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace phcom;

// Builds a real main window for each simulated start and checks whether the offer dialog shows in
// it. One test takes each row's saved port data and stored refusal and compares the result with
// the row. The other runs four starts in a row under one settings guard, so an answer given in one
// window can reach the next only through what outlives that window.
class tst_guideoffer : public QObject {
    Q_OBJECT

    std::unique_ptr<frmMain> started() {
        auto w = std::make_unique<frmMain>();
        // The empty sink is in place before show(), so a message passed to it during start-up is
        // dropped.
        w->setMessageSink([](const QString&, const QString&, MsgIcon) {});
        w->show();
        QCoreApplication::processEvents(); // start-up, then the offer
        QCoreApplication::processEvents();
        return w;
    }
    static QDialog* offer(const frmMain& w) {
        auto* d = w.findChild<QDialog*>(QStringLiteral("frmGuideOffer"));
        // A dialog that exists but is hidden counts as no offer.
        return d && d->isVisible() ? d : nullptr;
    }

  private slots:
    void initTestCase() {
        // Must come before the path is asked for: from here QStandardPaths gives test locations.
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(language::settingsFile());
    }
    void cleanup() { QFile::remove(language::settingsFile()); }

    void offeredOnlyWithoutASavedPort_data() {
        QTest::addColumn<QByteArray>("commSet"); // "" for none
        QTest::addColumn<bool>("declinedForGood");
        QTest::addColumn<bool>("offered");
        QTest::newRow("first start") << QByteArray() << false << true;
        QTest::newRow("a port saved") << QByteArray("1,19200\r\n") << false << false;
        // A damaged file has its own message at start-up; the guide is in the tools menu.
        QTest::newRow("damaged settings") << QByteArray("9;19200\r\n") << false << false;
        QTest::newRow("declined for good") << QByteArray() << true << false;
    }
    void offeredOnlyWithoutASavedPort() {
        QFETCH(QByteArray, commSet);
        QFETCH(bool, declinedForGood);
        QFETCH(bool, offered);
        // Declared before the window, so it is destroyed after it.
        test::SettingsDirGuard settings;
        if (!commSet.isEmpty())
            QVERIFY(settings.writeCommSet(commSet));
        // The temporary QSettings is destroyed at the end of this statement, which writes the
        // value out before started() builds the window.
        if (declinedForGood)
            QSettings(language::settingsFile(), QSettings::IniFormat)
                .setValue(QStringLiteral("guide/offerAtStart"), false);
        const auto w = started();
        QCOMPARE(bool(offer(*w)), offered);
    }

    void opensTheGuideOrGoesAwayForGood() {
        test::SettingsDirGuard settings;
        {
            const auto w = started();
            QDialog* box = offer(*w);
            // A failed QVERIFY returns from the test, so the null box is not dereferenced below.
            QVERIFY(box);
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("cmdOpenGuide")),
                              Qt::LeftButton);
            auto* guide = w->findChild<QDialog*>(QStringLiteral("frmGuide"));
            QVERIFY(guide && guide->isVisible());
        }
        {
            // Not now: offered again at the next start.
            const auto w = started();
            QDialog* box = offer(*w);
            QVERIFY(box);
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("cmdNotNow")),
                              Qt::LeftButton);
            QVERIFY(!w->findChild<QDialog*>(QStringLiteral("frmGuide")));
        }
        {
            const auto w = started();
            QDialog* box = offer(*w);
            QVERIFY(box);
            // Ticked before the click, so the button's handler finds the box already checked.
            box->findChild<QCheckBox*>(QStringLiteral("chkNoGuideOffer"))->setChecked(true);
            QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("cmdNotNow")),
                              Qt::LeftButton);
        }
        const auto w = started();
        QVERIFY(!offer(*w));
    }
};

QTEST_MAIN(tst_guideoffer)
#include "tst_guideoffer.moc"
