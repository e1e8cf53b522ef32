// Every reply judged beside the decoding: the status line, the lamp, the counters, the value
// boxes and the traffic log, for each kind of reply a sensor on a noisy bus may give, over a
// real pseudo-terminal.

#include "tests/support/logicrig.h"
#include "tests/support/sealed.h"

#include <QSignalSpy>
#include <QTest>

using namespace phcom;
using phcom::test::LogicRig;

namespace {

constexpr quint32 kBlack = 0x000000;
constexpr quint32 kStale = 0x909090;

QByteArray reply(const char* hex) {
    return test::sealed(QByteArray::fromHex(hex));
}

// A rig whose far end answers, COM1 open at 19200.
struct Served : LogicRig {
    Served() {
        view.texts[ctl::txtStationID] = QStringLiteral("1"); // as start-up leaves it
        far.serve();
        choosePort();
    }
    // Sends a measurement read and waits until the cycle has judged it.
    client::Result readOnce() {
        QSignalSpy judged(&logic.cycle(), &Cycle::judged);
        logic.measurement().comDoOnce_Click();
        if (!judged.wait(2000))
            return {};
        return judged.first().first().value<session::Event>().result;
    }
};

} // namespace

Q_DECLARE_METATYPE(phcom::Lamp)
Q_DECLARE_METATYPE(phcom::Outcome)

class tst_replyjudgement : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { qRegisterMetaType<session::Event>(); }

    void measurementReplies_data() {
        QTest::addColumn<QByteArray>("answer"); // "split": the sensor's reply split in two
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("status");
        QTest::addColumn<Lamp>("lamp");
        QTest::addColumn<QString>("ph");     // txtValue(0) afterwards ("0" is the default)
        QTest::addColumn<quint32>("colour"); // of txtValue(0)

        const QByteArray good = test::kReadReply;
        QByteArray badCrc = good;
        badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x5A);
        QTest::newRow("valid") << good << Outcome::Ok << "应答正确" << Lamp::Green << "7.00"
                               << kBlack;
        // Decoded as ever, but marked stale: the reading is not to be trusted.
        QTest::newRow("bad CRC") << badCrc << Outcome::BadCrc << "应答CRC校验错误" << Lamp::Red
                                 << "7.00" << kStale;
        QTest::newRow("other address")
            << reply("02030602BC007B04D2") << Outcome::OtherAddress
            << "应答来自其他地址 2（应为 1）" << Lamp::Red << "7.00" << kStale;
        QTest::newRow("other function")
            << reply("01040602BC007B04D2") << Outcome::OtherFunction
            << "应答功能码不符 04（应为 03）" << Lamp::Red << "7.00" << kStale;
        // Five bytes never reach the threshold of 11: taken at once all the same.
        QTest::newRow("exception 02")
            << reply("018302") << Outcome::Exception << "设备返回异常 02：非法数据地址" << Lamp::Red
            << "0" << kStale;
        QTest::newRow("exception 04")
            << reply("018304") << Outcome::Exception << "设备返回异常 04：从站设备故障" << Lamp::Red
            << "0" << kStale;
        QTest::newRow("short") << good.left(5) << Outcome::Short
                               << "应答过短：收到 5 字节，应为 11 字节" << Lamp::Red << "0"
                               << kStale;
        QTest::newRow("long") << good + QByteArray::fromHex("55AA") << Outcome::Long
                              << "应答过长：收到 13 字节，应为 11 字节" << Lamp::Red << "7.00"
                              << kStale;
        // The boxes show the reply the judgement found behind the noise, marked stale.
        QTest::newRow("noise before") << QByteArray::fromHex("FF0013") + good << Outcome::Noise
                                      << "应答前有 3 个多余字节" << Lamp::Red << "7.00" << kStale;
        QTest::newRow("split") << QByteArray("split") << Outcome::Ok << "应答正确" << Lamp::Green
                               << "7.00" << kBlack;
        QTest::newRow("none") << QByteArray() << Outcome::NoReply << "无应答（已等待" << Lamp::Red
                              << "0" << kStale;
    }
    void measurementReplies() {
        QFETCH(QByteArray, answer);
        QFETCH(Outcome, outcome);
        QFETCH(QString, status);
        QFETCH(Lamp, lamp);
        QFETCH(QString, ph);
        QFETCH(quint32, colour);
        Served rig;
        if (answer == "split")
            rig.far.inject(sim::Fault::SplitReply);
        else
            rig.far.reply(answer);
        const client::Result e = rig.readOnce();
        QCOMPARE(e.judgement.outcome, outcome);
        QVERIFY2(rig.view.status.startsWith(status), qPrintable(rig.view.status));
        QCOMPARE(rig.view.statusTone, outcome == Outcome::Ok ? Tone::Good : Tone::Bad);
        QCOMPARE(rig.view.lamp, lamp);
        QCOMPARE(rig.view.texts[ctl::txtValue(0)], ph);
        QCOMPARE(rig.view.colors.value(ctl::txtValue(0)), colour);

        // The statistics count it, and the traffic log holds the request and what came.
        const LinkStats& s = rig.logic.cycle().stats();
        QCOMPARE(s.requests, 1u);
        QCOMPARE(s.valid, outcome == Outcome::Ok ? 1u : 0u);
        QCOMPARE(s.noReply, outcome == Outcome::NoReply ? 1u : 0u);
        QCOMPARE(s.exceptions, outcome == Outcome::Exception ? 1u : 0u);
        // The port's opening stands first.
        const auto& all = rig.logic.cycle().traffic().entries();
        QCOMPARE(all.size(), 3u);
        QCOMPARE(all.front().kind, TrafficEntry::Kind::Event);
        const std::vector<TrafficEntry> log(all.begin() + 1, all.end());
        QCOMPARE(log.front().bytes, QByteArray::fromHex("010300000003"
                                                        "05CB"));
        if (outcome != Outcome::NoReply && answer != "split") {
            QCOMPARE(log.back().bytes, answer);
            QVERIFY(log.back().responseMs > 0);
        }
        QVERIFY(rig.view.toolTipOf[ctl::lblErrCounter].startsWith(QStringLiteral("误码率\n")));
    }

    // The reply dump of an exception taken below the threshold, and the events counted.
    void exceptionIsDumpedAndCounted() {
        Served rig;
        rig.far.reply(reply("018302"));
        const qint32 before = rig.st.RecCount;
        rig.readOnce();
        QCOMPARE(rig.view.texts[ctl::txtState], QStringLiteral(" 01 83 02 C0 F1"));
        QCOMPARE(rig.st.RecCount, before + 1);
        QCOMPARE(rig.comm.InBufferCount(), 0);
    }

    // Bytes within the 3.5-character silence after a valid reply belong to it: the reply is
    // long, and every byte is in the judgement and the traffic log; bytes after the silence
    // are not the reply's.
    void bytesAfterTheReply_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("pauseMs"); // -1: in one piece with the reply
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("19200, in one piece") << 19200 << -1 << Outcome::Long;
        QTest::newRow("4800, 2 ms after (silence 7.3 ms)") << 4800 << 2 << Outcome::Long;
        QTest::newRow("19200, 60 ms after") << 19200 << 60 << Outcome::Ok;
    }
    void bytesAfterTheReply() {
        QFETCH(int, baud);
        QFETCH(int, pauseMs);
        QFETCH(Outcome, outcome);
        Served rig;
        QVERIFY(rig.comm.setSettings(QStringLiteral("%1,N,8,1").arg(baud)));
        const QByteArray extra = QByteArray::fromHex("5AA5C3");
        if (pauseMs < 0)
            rig.far.reply(test::kReadReply + extra);
        else
            rig.far.reply(test::kReadReply, extra, std::chrono::milliseconds(pauseMs));
        const client::Result e = rig.readOnce();
        QCOMPARE(e.judgement.outcome, outcome);
        const QByteArray reply =
            outcome == Outcome::Long ? test::kReadReply + extra : test::kReadReply;
        QCOMPARE(e.received, reply);
        QCOMPARE(rig.logic.cycle().traffic().entries().back().bytes, reply);
        QCOMPARE(rig.view.colors.value(ctl::txtValue(0)), outcome == Outcome::Ok ? kBlack : kStale);
    }

    // Bytes that come with no request waiting still reach the measurement decoder (the pending
    // kind stays 1), but garbage is never shown as a valid reading; a valid frame is.
    void strayBytesNeverShownValid_data() {
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<QString>("ph");
        QTest::addColumn<quint32>("colour");
        QTest::newRow("garbage") << QByteArray::fromHex("9A0C2424AB37FF02E8C3B1") << "93.87"
                                 << kStale;
        QTest::newRow("garbage, a valid reply after it")
            << QByteArray::fromHex("9A0C24") + test::kReadReply << "2.59" << kStale;
        QTest::newRow("the reply again") << test::kReadReply << "7.00" << kBlack;
    }
    void strayBytesNeverShownValid() {
        QFETCH(QByteArray, stray);
        QFETCH(QString, ph);
        QFETCH(quint32, colour);
        Served rig;
        QCOMPARE(rig.readOnce().judgement.outcome, Outcome::Ok);
        QCOMPARE(rig.view.colors.value(ctl::txtValue(0)), kBlack);
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QVERIFY(rig.far.send(stray));
        QVERIFY(events.wait(2000));
        QCOMPARE(rig.view.texts[ctl::txtValue(0)], ph);
        QCOMPARE(rig.view.colors.value(ctl::txtValue(0)), colour);
    }

    // A read that goes unanswered marks the boxes stale; the next valid one makes them black.
    void staleUntilNextValidReading() {
        Served rig;
        rig.far.reply(QByteArray());
        rig.readOnce();
        QCOMPARE(rig.view.colors.value(ctl::txtValue(1)), kStale);
        rig.readOnce();
        QCOMPARE(rig.view.colors.value(ctl::txtValue(1)), kBlack);
        QCOMPARE(rig.view.texts[ctl::txtValue(1)], QStringLiteral("123"));
        QCOMPARE(rig.view.lamp, Lamp::Green);
    }

    // The timeout follows the line: short at 19200, long enough at 4800 for 7 registers.
    void timeoutFollowsTheLine_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("timeoutMs");
        QTest::newRow("19200, 3 registers") << 19200 << 3 << 100; // the floor
        QTest::newRow("4800, 7 registers") << 4800 << 7 << 107;   // 27 chars = 56.25 ms + 50
    }
    void timeoutFollowsTheLine() {
        QFETCH(int, baud);
        QFETCH(int, count);
        QFETCH(int, timeoutMs);
        Served rig;
        QVERIFY(rig.comm.setSettings(QStringLiteral("%1,N,8,1").arg(baud)));
        rig.view.texts[ctl::txtDataLength] = QString::number(count);
        rig.far.reply(QByteArray());
        const client::Result e = rig.readOnce();
        QCOMPARE(rig.logic.cycle().replyTimeout().count(), timeoutMs);
        QCOMPARE(e.judgement.outcome, Outcome::NoReply);
        QVERIFY(e.judgement.elapsed >= std::chrono::milliseconds(timeoutMs));
    }

    // After a calibration write, the echo is compared with the request.
    void writeEchoChecked_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<Tone>("tone");
        // Row 0, 2.0000: 01 06 0A 04 4E 20.
        QTest::newRow("echo") << QByteArray("sensor") << "参数已写入：2.0000" << Tone::Good;
        QTest::newRow("another value")
            << reply("01060A044E21") << "写入未确认：应答为寄存器 0a04 的值 20001（写入 20000）"
            << Tone::Bad;
        QTest::newRow("another register")
            << reply("01060A054E20") << "写入未确认：应答为寄存器 0a05 的值 20000（写入 20000）"
            << Tone::Bad;
        QTest::newRow("exception") << reply("018603") << "设备返回异常 03：非法数据值" << Tone::Bad;
        QTest::newRow("nothing") << QByteArray() << "写入未确认：无应答" << Tone::Bad;
    }
    void writeEchoChecked() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, status);
        QFETCH(Tone, tone);
        Served rig;
        rig.view.texts[ctl::txtsetValue(0)] = QStringLiteral("2.0000");
        if (answer != "sensor")
            rig.far.reply(answer);
        QSignalSpy judged(&rig.logic.cycle(), &Cycle::judged);
        rig.logic.parameters().cmdSet_Click(0);
        QVERIFY(judged.wait(2000));
        QVERIFY2(rig.view.status.startsWith(status), qPrintable(rig.view.status));
        QCOMPARE(rig.view.statusTone, tone);
    }

    // The standard 8-byte echo of an address change goes past the threshold of 6: the
    // receive event takes the first part, and the rest, arriving later, completes the reply.
    void echoPastTheThresholdJudgedWhenWhole() {
        Served rig;
        rig.view.texts[ctl::txtSetID(0)] = QStringLiteral("1");
        rig.view.texts[ctl::txtSetID(1)] = QStringLiteral("5");
        const QByteArray echo = reply("01060B000005");
        rig.far.reply(echo.left(6));
        QSignalSpy events(&rig.comm, &MSComm::OnComm);
        QSignalSpy judged(&rig.logic.cycle(), &Cycle::judged);
        rig.logic.address().cmdChangeID_Click();
        QVERIFY(events.wait(2000));
        QCOMPARE(judged.size(), 0);
        QVERIFY(rig.far.send(echo.mid(6)));
        QVERIFY(judged.wait(2000));
        const client::Result e = judged.first().first().value<session::Event>().result;
        QCOMPARE(e.judgement.outcome, Outcome::Ok);
        QCOMPARE(e.received, echo);
        QCOMPARE(rig.view.lamp, Lamp::Green);
        QCOMPARE(rig.view.texts[ctl::txtStationID], QStringLiteral("5"));
    }

    // Line noise before a reply, the reply arriving in one piece or in two at any cut: every
    // byte that came is in the reply dump, the judgement, and the traffic log, whatever the
    // receive threshold took at its event.
    void noiseBeforeReplyKeepsEveryByte_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("cut"); // 0: one piece
        // Garbage that holds neither a frame nor the head of one for address 1.
        const QByteArray garbage = QByteArray::fromHex("60114C9A77E25D38C40FA916");
        for (const int baud : {4800, 19200}) {
            for (int n = 1; n <= garbage.size(); ++n) {
                const QByteArray sent = garbage.left(n) + test::kReadReply;
                for (int cut = 0; cut < sent.size(); ++cut)
                    QTest::addRow("%d baud, %d noise, cut %d", baud, n, cut) << baud << sent << cut;
            }
        }
    }
    void noiseBeforeReplyKeepsEveryByte() {
        QFETCH(int, baud);
        QFETCH(QByteArray, sent);
        QFETCH(int, cut);
        Served rig;
        QVERIFY(rig.comm.setSettings(QStringLiteral("%1,N,8,1").arg(baud)));
        if (cut == 0)
            rig.far.reply(sent);
        else
            rig.far.reply(sent.left(cut), sent.mid(cut), std::chrono::milliseconds(3));
        const client::Result e = rig.readOnce();
        QCOMPARE(e.received, sent);
        QCOMPARE(e.judgement.outcome, Outcome::Noise);
        QCOMPARE(rig.view.texts[ctl::txtState], replyDump(sent));
        QCOMPARE(rig.logic.cycle().traffic().entries().back().bytes, sent);
        QCOMPARE(rig.comm.InBufferCount(), 0);
    }

    // A poll tick that falls while a reply is still due is held, not sent over it; the
    // operator's parameter read during cyclic reading keeps its reply.
    void pollTickHeldWhileReplyDue() {
        Served rig;
        rig.far.reply(QByteArray()); // the parameter read goes unanswered for a while
        rig.view.texts[ctl::txtsetValue(0)] = QStringLiteral("9");
        rig.logic.parameters().cmdREAD_Click(0);
        QTRY_COMPARE(rig.far.requests.size(), 1);
        rig.st.CommOK = true;
        rig.logic.polling().Timer2_Timer();
        QVERIFY(rig.far.silent(30));
        QCOMPARE(rig.far.requests.size(), 1);
        QCOMPARE(rig.logic.cycle().stats().held, 1u);
        QVERIFY2(rig.view.status.contains(QStringLiteral("最短约")), qPrintable(rig.view.status));
        // Once the read has been judged (its timeout), the next tick polls.
        QTRY_VERIFY(!rig.logic.cycle().awaiting());
        rig.logic.polling().Timer2_Timer();
        QTRY_COMPARE(rig.far.requests.size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_replyjudgement)
#include "tst_replyjudgement.moc"
