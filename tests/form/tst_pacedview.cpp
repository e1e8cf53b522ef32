#include "form/controls.h"
#include "form/pacedview.h"
#include "tests/support/timedview.h"

#include <QTest>

using namespace phcom;

namespace {

using Screen = test::TimedView;

const QString value0 = ctl::txtValue(0);

} // namespace

class tst_pacedview : public QObject {
    Q_OBJECT
  private slots:
    // Within a batch of fast polling the reading controls are held (and read back as set);
    // the rest goes to the screen at once; settling paints the whole batch together.
    void batchHoldsReadingsUntilSettled() {
        Screen screen;
        PacedView view(screen);
        view.setPaced(true);
        {
            const PacedView::Batch batch(&view, true);
            view.setText(value0, QStringLiteral("7.01"));
            view.setForeColor(value0, 0x909090);
            view.setText(ctl::lblCounter, QStringLiteral("5"));
            view.setText(ctl::txtState, QStringLiteral("01 03 "));
            view.setText(ctl::txtState, view.text(ctl::txtState) + QStringLiteral("06 "));
            view.bringToFront(Lamp::Green);
            view.setStatus([] { return QStringLiteral("ok"); }, Tone::Good);
            view.setText(ctl::txtDataLength, QStringLiteral("1")); // an input field
        }
        QCOMPARE(screen.texts[ctl::txtDataLength], QStringLiteral("1"));
        QCOMPARE(screen.texts[value0], QStringLiteral("0"));
        QVERIFY(!screen.colors.contains(value0));
        QVERIFY(screen.lampHistory.isEmpty());
        QVERIFY(screen.statusHistory.isEmpty());
        QCOMPARE(view.text(ctl::lblCounter), QStringLiteral("5"));
        QCOMPARE(view.text(ctl::txtState), QStringLiteral("01 03 06 "));

        view.settle(); // nothing painted before: at once
        QCOMPARE(screen.texts[value0], QStringLiteral("7.01"));
        QCOMPARE(screen.colors[value0], 0x909090u);
        QCOMPARE(screen.texts[ctl::lblCounter], QStringLiteral("5"));
        QCOMPARE(screen.textSetAt[ctl::txtState].size(), 1); // the last text only
        QCOMPARE(screen.texts[ctl::txtState], QStringLiteral("01 03 06 "));
        QCOMPARE(screen.lampHistory, QList<Lamp>{Lamp::Green});
        QCOMPARE(screen.statusHistory, QStringList{QStringLiteral("ok")});
        QCOMPARE(view.paints(), 1u);
    }

    // States settled every 20 ms: painted at most once a kPaintMs, the last one always, and
    // never later than kPaintMs after it was settled. Without pacing (or outside a batch)
    // every change is painted as it comes.
    void paintsAtMostOncePerPaintPeriod_data() {
        QTest::addColumn<bool>("paced");
        QTest::addColumn<bool>("batched");
        QTest::newRow("paced, in batches") << true << true;
        QTest::newRow("not paced") << false << true;
        QTest::newRow("paced, no batch") << true << false;
    }
    void paintsAtMostOncePerPaintPeriod() {
        QFETCH(bool, paced);
        QFETCH(bool, batched);
        Screen screen;
        PacedView view(screen);
        view.setPaced(paced);
        constexpr int kStates = 40;
        qint64 lastSettled = 0;
        for (int i = 1; i <= kStates; ++i) {
            {
                const PacedView::Batch batch(&view, batched);
                view.setText(value0, QString::number(i));
            }
            view.settle();
            lastSettled = screen.clock.elapsed();
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(screen.texts[value0], QString::number(kStates),
                                  2 * PacedView::kPaintMs);
        const QList<qint64>& at = screen.textSetAt[value0];
        if (!(paced && batched)) {
            QCOMPARE(at.size(), kStates);
            return;
        }
        // One paint a kPaintMs at most (40 states over 800 ms or more: about 8), never two
        // within kPaintMs of each other.
        QVERIFY2(at.size() <= screen.clock.elapsed() / PacedView::kPaintMs + 1 &&
                     at.size() < kStates / 2,
                 qPrintable(QString::number(at.size())));
        for (qsizetype i = 1; i < at.size(); ++i)
            QVERIFY2(at[i] - at[i - 1] >= PacedView::kPaintMs - 2,
                     qPrintable(QStringLiteral("%1 ms").arg(at[i] - at[i - 1])));
        // The timer is precise; the slack is for a busy machine's event loop.
        QVERIFY2(at.last() - lastSettled <= PacedView::kPaintMs + 30,
                 qPrintable(QStringLiteral("%1 ms").arg(at.last() - lastSettled)));
    }

    // A change made outside a batch (a single read, news of the link) paints what is held
    // first: the screen never steps back to an older state. Stopping the pace paints at once.
    void changeOutsideBatchPaintsHeldFirst() {
        Screen screen;
        PacedView view(screen);
        view.setPaced(true);
        auto heldPoll = [&view](const QString& value, const QString& verdict) {
            const PacedView::Batch batch(&view, true);
            view.setText(value0, value);
            view.setStatus([verdict] { return verdict; }, Tone::Good);
        };
        heldPoll(QStringLiteral("7.00"), QStringLiteral("poll 1"));
        view.settle(); // painted: the first
        heldPoll(QStringLiteral("7.01"), QStringLiteral("poll 2"));
        view.settle(); // held: the last paint was just now
        QCOMPARE(screen.texts[value0], QStringLiteral("7.00"));

        view.setStatus([] { return QStringLiteral("read"); }, Tone::Good);
        QCOMPARE(screen.statusHistory,
                 (QStringList{QStringLiteral("poll 1"), QStringLiteral("poll 2"),
                              QStringLiteral("read")}));
        QCOMPARE(screen.texts[value0], QStringLiteral("7.01"));

        heldPoll(QStringLiteral("7.02"), QStringLiteral("poll 3"));
        view.settle();
        QCOMPARE(screen.texts[value0], QStringLiteral("7.01"));
        view.setPaced(false);
        QCOMPARE(screen.texts[value0], QStringLiteral("7.02"));
        QCOMPARE(screen.statusHistory.last(), QStringLiteral("poll 3"));
    }

    // A tick whose poll is never judged does not leave its changes unseen for long; a box
    // opened within a batch shows the window as it stands, and what happens while the box
    // is open is painted as it comes.
    void nothingHeldForLong() {
        Screen screen;
        PacedView view(screen);
        view.setPaced(true);
        {
            const PacedView::Batch batch(&view, true);
            view.bringToFront(Lamp::Yellow);
        }
        QVERIFY(screen.lampHistory.isEmpty());
        QElapsedTimer waited;
        waited.start();
        QTRY_COMPARE_WITH_TIMEOUT(screen.lamp, Lamp::Yellow, 4 * PacedView::kPaintMs);
        QVERIFY(waited.elapsed() >= 2 * PacedView::kPaintMs - 1);

        const PacedView::Batch batch(&view, true);
        view.setText(value0, QStringLiteral("6.50"));
        screen.onMessage = [&](const test::MapView::Message&) {
            QCOMPARE(screen.texts[value0], QStringLiteral("6.50"));
            view.setText(ctl::lblErrCounter, QStringLiteral("9"));
            QCOMPARE(screen.texts[ctl::lblErrCounter], QStringLiteral("9"));
        };
        view.messageBox(QStringLiteral("port closed"));
        QCOMPARE(screen.messages.size(), 1);
        view.setText(ctl::lblErrCounter, QStringLiteral("10")); // the batch holds again
        QCOMPARE(screen.texts[ctl::lblErrCounter], QStringLiteral("9"));
    }
};

QTEST_MAIN(tst_pacedview)
#include "tst_pacedview.moc"
