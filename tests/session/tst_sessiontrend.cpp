#include "session/sessiontrend.h"

#include <QTest>
#include <algorithm>

using namespace phcom;
using analysis::Channel;

using Ints = QList<int>;

class TestSessionTrend : public QObject {
    Q_OBJECT
  private slots:
    void devicesStayApart_data();
    void devicesStayApart();
};

void TestSessionTrend::devicesStayApart_data() {
    QTest::addColumn<Ints>("addresses"); // the sensor of each stretch of polling
    QTest::addColumn<Ints>("minutes");   // and how long it lasts, a reading every 500 ms

    QTest::newRow("a change after half an hour") << Ints{3, 9} << Ints{30, 30};
    QTest::newRow("a change after three hours, both folded") << Ints{3, 9} << Ints{180, 90};
    QTest::newRow("back to the first sensor: its part goes on")
        << Ints{3, 9, 3} << Ints{70, 70, 70};
}

// Each device's readings fold in a store of their own, from its own time origin: no span, line
// or figure holds readings of two sensors, however long each was polled.
void TestSessionTrend::devicesStayApart() {
    QFETCH(Ints, addresses);
    QFETCH(Ints, minutes);

    SessionTrend trend;
    QDateTime at(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC);
    QList<QDateTime> starts;
    for (qsizetype k = 0; k < addresses.size(); ++k) {
        trend.beginDevice({QStringLiteral("COM4"), 9600, addresses[k]});
        starts << at;
        const int readings = minutes[k] * 120;
        for (int i = 0; i < readings; ++i, at = at.addMSecs(500)) {
            sensor::Reading r;
            r.ph = addresses[k] + (i % 5) / 100.0; // the address in pH, and a little noise
            r.mv = 100.0 * addresses[k];
            r.ad = double(i % 7);
            trend.add(at, r);
        }
    }

    // Each sensor's part: from its first reading to its last, all its readings.
    struct Expected {
        int address;
        QDateTime origin;
        QDateTime last;
        int readings = 0;
    };
    QList<Expected> parts;
    for (qsizetype k = 0; k < addresses.size(); ++k) {
        auto it = std::find_if(parts.begin(), parts.end(),
                               [&](const Expected& e) { return e.address == addresses[k]; });
        if (it == parts.end())
            it = parts.insert(parts.end(), {addresses[k], starts[k], {}, 0});
        it->readings += minutes[k] * 120;
        it->last = starts[k].addMSecs(qint64(minutes[k]) * 60000 - 500);
    }
    QCOMPARE(trend.partCount(), int(parts.size()));
    for (int k = 0; k < trend.partCount(); ++k) {
        const SessionTrend::Part& part = trend.part(k);
        const analysis::TrendStore& store = part.store;
        const Expected& e = parts[k];
        QCOMPARE(part.device.address, e.address);
        QCOMPARE(part.origin, e.origin);
        QCOMPARE(store.isReduced(0) ? store.reduced(0).firstMs : store[0].ms, 0u);
        const auto lastMs = std::uint32_t(e.origin.msecsTo(e.last));
        QCOMPARE(store.back().ms, lastMs);
        // Folded as its own polling went: spans where it lasted more than an hour.
        QCOMPARE(store.isReduced(0), lastMs >= 3600000u);
        QVERIFY(!store.isReduced(store.between(lastMs - std::min(lastMs, 3600000u), lastMs).first));
        // Every reading its own sensor's, each counted once.
        const auto ph = store.stats(Channel::Ph, store.all());
        QVERIFY(ph);
        QCOMPARE(ph->count, std::size_t(e.readings));
        QCOMPARE(float(ph->min), float(e.address));
        QCOMPARE(float(ph->max), float(e.address + 0.04));
        const auto mv = store.stats(Channel::Mv, store.all());
        QCOMPARE(mv->min, 100.0 * e.address);
        QCOMPARE(mv->max, 100.0 * e.address);
    }
}

QTEST_GUILESS_MAIN(TestSessionTrend)
#include "tst_sessiontrend.moc"
