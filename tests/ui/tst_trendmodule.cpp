// The trend window's chart library, loaded when the trend window is first opened from the
// tools menu: not mapped before, found where it is built, and, when it cannot be loaded, the
// tools menu and the window say so while the rest of the trend window works.

#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace phcom;

namespace {

// Whether Qt Charts is mapped into this process.
bool chartsMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/maps");
    return maps.readAll().contains("libQt6Charts");
}

struct Message {
    QString text;
    QString title;
    MsgIcon icon;
};

} // namespace

class tst_trendmodule : public QObject {
    Q_OBJECT

    const QByteArray builtDir_ = qgetenv("PHCOM_TREND_MODULE_DIR");

    // A window whose message boxes are collected; opens the trend window from the tools menu.
    struct Opened {
        std::unique_ptr<frmMain> window = std::make_unique<frmMain>();
        QList<Message> messages;
        QAction* entry = window->findChild<QAction*>(QStringLiteral("actTrend"));

        Opened() {
            window->setMessageSink([this](const QString& text, const QString& title, MsgIcon icon) {
                messages.append({text, title, icon});
            });
        }
        TrendWindow* open() {
            entry->trigger();
            return window->findChild<TrendWindow*>();
        }
    };

  private slots:
    void initTestCase() {
        QVERIFY(language::apply(language::Chinese));
        QVERIFY2(!builtDir_.isEmpty(), "PHCOM_TREND_MODULE_DIR names where the library is built");
        QVERIFY(!chartsMapped());
    }

    // Before the library is ever loaded: loading fails and is tried again with the next window.
    void missingLibrary_data() {
        QTest::addColumn<QByteArray>("content"); // of phcom_trendchart.so; none when empty
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty folder")
            << QByteArray() << QStringLiteral("phcom_trendchart.so：文件不存在");
        QTest::newRow("not a library")
            << QByteArray(512, 'x') << QStringLiteral("phcom_trendchart.so: invalid ELF header");
    }
    void missingLibrary() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (!content.isEmpty()) {
            QFile file(dir.filePath(QStringLiteral("phcom_trendchart.so")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        qputenv("PHCOM_TREND_MODULE_DIR", QFile::encodeName(dir.path()));

        Opened o;
        QCOMPARE(o.entry->text(), QStringLiteral("趋势与稳定性..."));
        TrendWindow* trend = o.open();
        QVERIFY(trend);
        QVERIFY(trend->isVisible());
        QVERIFY(!trend->hasChart());
        QVERIFY(!trend->series(analysis::Channel::Ph));
        QVERIFY(trend->segments(analysis::Channel::Ph).isEmpty());

        // The menu tells it: once in a message box with the loader's reason, and in its entry.
        QCOMPARE(o.messages.size(), 1);
        QCOMPARE(o.messages[0].icon, MsgIcon::Exclamation);
        QCOMPARE(o.messages[0].title, QStringLiteral("趋势与稳定性"));
        QVERIFY(o.messages[0].text.startsWith(QStringLiteral("曲线图库未能加载")));
        QVERIFY2(o.messages[0].text.contains(dir.path()) && o.messages[0].text.contains(reason),
                 qPrintable(o.messages[0].text));
        QCOMPARE(o.entry->text(), QStringLiteral("趋势与稳定性（无曲线图）..."));
        o.open();
        QCOMPARE(o.messages.size(), 1);

        // The window says it in place of the chart; the rest of it works.
        const auto* missing = trend->findChild<QLabel*>(QStringLiteral("lblChartMissing"));
        QVERIFY(missing && missing->isVisible());
        QCOMPARE(missing->text(), o.messages[0].text);
        QVERIFY(!trend->findChild<QWidget*>(QStringLiteral("chartTrend")));
        trend->redraw();
        QVERIFY(trend->findChild<QLabel*>(QStringLiteral("lblPhStability"))
                    ->text()
                    .startsWith(QStringLiteral("pH：")));
        QCOMPARE(trend->findChild<QLabel*>(QStringLiteral("lblSpanStats"))->text(),
                 QStringLiteral("所示时段内没有数据"));
        QCOMPARE(trend->findChild<QPushButton*>(QStringLiteral("cmdRecord"))->text(),
                 QStringLiteral("开始记录..."));
        QVERIFY(!chartsMapped());
    }

    // Where it is built: loaded when the window first opens, not before.
    void loadedOnFirstOpen() {
        qputenv("PHCOM_TREND_MODULE_DIR", builtDir_);
        Opened o;
        QVERIFY(!chartsMapped());
        TrendWindow* trend = o.open();
        QVERIFY(trend && trend->isVisible());
        QVERIFY2(trend->hasChart(), qPrintable(trend->chartError()));
        QVERIFY(chartsMapped());
        QVERIFY(o.messages.isEmpty());
        QCOMPARE(o.entry->text(), QStringLiteral("趋势与稳定性..."));
        QVERIFY(trend->findChild<QWidget*>(QStringLiteral("chartTrend"))->isVisible());
        QVERIFY(!trend->findChild<QLabel*>(QStringLiteral("lblChartMissing")));
        QVERIFY(trend->series(analysis::Channel::Ph));

        // A second window takes the library already loaded, wherever the variable points now.
        qputenv("PHCOM_TREND_MODULE_DIR", "/nonexistent");
        Opened again;
        QVERIFY(again.open()->hasChart());
        QVERIFY(again.messages.isEmpty());
    }
};

QTEST_MAIN(tst_trendmodule)
#include "tst_trendmodule.moc"
