// The microsecond timer that ends a frame: it fires once, never before its time, and not at
// all once stopped; started again, it counts from the new start.

#include "platform/precisetimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using phcom::platform::PreciseTimer;
using std::chrono::microseconds;

class TestPreciseTimer : public QObject {
    Q_OBJECT
  private slots:
    void firesOnceNotBefore_data() {
        QTest::addColumn<int>("firstUs");  // the first start
        QTest::addColumn<int>("againUs");  // started again at once with this; -1 not
        QTest::addColumn<bool>("stopped"); // stopped right after
        QTest::addColumn<int>("fires");
        QTest::newRow("from the event loop") << 0 << -1 << false << 1;
        QTest::newRow("a frame's silence at 19200 baud") << 1822 << -1 << false << 1;
        QTest::newRow("started again, longer") << 500 << 3000 << false << 1;
        QTest::newRow("started again, shorter") << 3000 << 500 << false << 1;
        QTest::newRow("stopped") << 1000 << -1 << true << 0;
        QTest::newRow("stopped, from the event loop") << 0 << -1 << true << 0;
    }
    void firesOnceNotBefore() {
        QFETCH(int, firstUs);
        QFETCH(int, againUs);
        QFETCH(bool, stopped);
        QFETCH(int, fires);
        PreciseTimer timer;
        QElapsedTimer clock;
        qint64 firedNs = -1;
        connect(&timer, &PreciseTimer::timeout, this, [&] { firedNs = clock.nsecsElapsed(); });
        QSignalSpy spy(&timer, &PreciseTimer::timeout);
        clock.start();
        timer.start(microseconds(firstUs));
        if (againUs >= 0) {
            clock.restart();
            timer.start(microseconds(againUs));
        }
        if (stopped)
            timer.stop();
        QCOMPARE(timer.isActive(), !stopped);
        QTest::qWait(30); // far beyond every deadline above
        QCOMPARE(spy.count(), fires);
        QVERIFY(!timer.isActive());
        if (fires) {
            const qint64 dueNs = qint64(againUs >= 0 ? againUs : firstUs) * 1000;
            QVERIFY2(
                firedNs >= dueNs,
                qPrintable(QStringLiteral("fired after %1 ns of %2 ns").arg(firedNs).arg(dueNs)));
        }
    }
};

QTEST_GUILESS_MAIN(TestPreciseTimer)
#include "tst_precisetimer.moc"
