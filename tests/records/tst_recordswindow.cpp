// The records library in the window: the tools menu's entry, the list and its filters, a
// sensor's history with its chart and estimate, and a record saved entering the library in the
// same step (or, when the library cannot take it, the record saved whole and the cause said
// once).

#include "records/library.h"
#include "records/team.h"
#include "session/sessionrecorder.h"
#include "tests/records/pgserver.h"
#include "tests/records/recordfiles.h"
#include "tests/support/settingsdir.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/recordswindow.h"
#include "ui/trendchart.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace phcom;
using namespace phcom::records;

class TestRecordsWindow : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(language::apply(language::Chinese));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath("data")));
        Library library;
        QVERIFY(library.open(defaultLibraryPath()));
        std::vector<Entry> entries;
        for (int n = 1; n <= 8; ++n)
            entries.push_back(test::visitEntry(n));
        QCOMPARE(library.addAll(entries), 8);
    }

    // The entry in the tools menu opens the window over the local library; the fields filter
    // the list.
    void menuListAndFilters() {
        test::SettingsDirGuard settings;
        frmMain window;
        QAction* action = nullptr;
        for (QAction* a : window.toolsMenu()->actions())
            if (a->objectName() == QLatin1String("actRecords"))
                action = a;
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("调试记录库..."));
        action->trigger();
        auto* w = window.findChild<RecordsWindow*>("frmRecords");
        QVERIFY(w && w->isVisible());
        auto* list = w->findChild<QTreeWidget*>("lstRecords");
        QCOMPARE(list->topLevelItemCount(), 8);

        QTest::keyClicks(w->findChild<QLineEdit*>("txtRecordTag"), "fit-101");
        QTest::keyClick(w->findChild<QLineEdit*>("txtRecordTag"), Qt::Key_Return);
        QCOMPARE(list->topLevelItemCount(), 4);
        auto* verdict = w->findChild<QComboBox*>("cboRecordVerdict");
        verdict->setCurrentIndex(verdict->findData(QStringLiteral("replace")));
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("FIT-101"));
        QCOMPARE(list->topLevelItem(0)->text(7), QStringLiteral("需更换"));

        w->findChild<QLineEdit*>("txtRecordFrom")->setText("2025-13-01");
        QVERIFY(!w->search());
        QVERIFY(w->findChild<QLabel*>("lblRecordStatus")->text().contains("YYYY-MM-DD"));
    }

    // The history of a sensor whose slope fell over four visits: the checks and the trend line
    // on the chart, the estimate in words.
    void history() {
        RecordsWindow w(defaultLibraryPath());
        auto* h = qobject_cast<HistoryWindow*>(w.openHistory("FIT-101"));
        QVERIFY(h);
        QCOMPARE(int(h->estimate().kind), int(Estimate::Kind::Crossing));
        QVERIFY(h->findChild<QLabel*>("lblEstimate")
                    ->text()
                    .contains(h->estimate().crossing.toLocalTime().date().toString(Qt::ISODate)));
        QCOMPARE(h->findChild<QTreeWidget*>("lstChecks")->topLevelItemCount(), 4);
        QCOMPARE(h->findChild<QTreeWidget*>("lstCalibrations")->topLevelItemCount(), 4);
        QVERIFY(h->chart());
        const auto slope = h->chart()->segments(0);
        QCOMPARE(slope.size(), 2); // the checks, the trend line
        QCOMPARE(slope[0].size(), 4);
        QCOMPARE(slope[0][3].y(), test::visit(4).electrodeChecks[0].outcome.result->slopePercent);
        QCOMPARE(h->chart()->segments(1).front().size(), 4); // the offsets

        auto* few = qobject_cast<HistoryWindow*>(w.openHistory("TIC-7"));
        QCOMPARE(int(few->estimate().kind), int(Estimate::Kind::TooFew));
        QCOMPARE(few->chart()->segments(0).size(), 1);
    }

    // Saving a record enters it in the library; a library that cannot take it leaves the record
    // saved whole and says why, once.
    void savedRecordEntersLibrary() {
        test::SettingsDirGuard settings;
        frmMain window;
        QStringList said;
        window.setMessageSink(
            [&said](const QString& text, const QString&, MsgIcon) { said << text; });
        const QString html = dir_.filePath("docs/saved.html");
        QDir().mkpath(dir_.filePath("docs"));
        QString json, error;
        QVERIFY2(writeRecord(test::visit(20), html, &json, &error), qPrintable(error));
        QVERIFY(said.isEmpty());
        {
            Library library;
            QVERIFY(library.open(defaultLibraryPath()));
            QFile written(json);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QVERIFY(library.contains(sha256Hex(written.readAll())));
        }

        const QString aside = defaultLibraryPath() + ".good";
        QVERIFY(QFile::rename(defaultLibraryPath(), aside));
        QFile broken(defaultLibraryPath());
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(3000, '#'));
        broken.close();
        const QString html2 = dir_.filePath("docs/saved2.html");
        QVERIFY2(writeRecord(test::visit(21), html2, &json, &error), qPrintable(error));
        QVERIFY(QFileInfo(html2).size() > 0 && QFileInfo(json).size() > 0);
        QCOMPARE(said.size(), 1);
        QVERIFY2(said[0].contains("已损坏"), qPrintable(said[0]));
        QFile::remove(defaultLibraryPath());
        QVERIFY(QFile::rename(aside, defaultLibraryPath()));
    }

    // Pushing from the window runs beside it and says what it did; the team's records then
    // list in the window.
    void pushAndListTeam() {
        test::PgServer server;
        if (!server.missing().isEmpty())
            QSKIP(qPrintable(server.missing()));
        QString problem = server.init();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        problem = server.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        qputenv("PGPASSWORD", test::PgServer::kPassword);

        RecordsWindow w(defaultLibraryPath());
        const qsizetype local = w.shown().size();
        w.findChild<QLineEdit*>("txtRecordTeamUrl")->setText(server.url("postgres"));
        w.findChild<QPushButton*>("cmdRecordPush")->click();
        auto* status = w.findChild<QLabel*>("lblRecordStatus");
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("已推送"), 20000);
        QVERIFY2(status->text().startsWith(QStringLiteral("已推送 %1，").arg(local)),
                 qPrintable(status->text()));

        w.findChild<QCheckBox*>("chkRecordTeam")->setChecked(true);
        QCOMPARE(qsizetype(w.shown().size()), local);
        QCOMPARE(w.findChild<QTreeWidget*>("lstRecords")->topLevelItemCount(), int(local));
    }

  private:
    QTemporaryDir dir_;
};

QTEST_MAIN(TestRecordsWindow)
#include "tst_recordswindow.moc"
