// The serial transport reads with a notifier of its own that stays quiet while the rest of a
// reply is due: every byte still arrives, in order and once, a flush or a write ends the quiet
// spell, and a line that goes away meanwhile is still noticed. On real pseudo-terminals.

#include "sim/pty.h"
#include "transport/serialtransport.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <poll.h>
#include <unistd.h>

using phcom::LineSettings;
using phcom::SerialTransport;
using phcom::Transport;

namespace {

const QByteArray kReply = QByteArray::fromHex("01030602BC007B04D283C8");

// The transport open on the slave side of a pseudo-terminal at `rate`, every piece it
// delivers recorded; the test plays the far end on the master side.
struct Line {
    phcom::sim::Pty pty;
    SerialTransport transport;
    QList<QByteArray> pieces;
    QSignalSpy lost{&transport, &Transport::lost};
    bool ok = false;

    explicit Line(int rate) {
        LineSettings s;
        s.rate = rate;
        transport.setSettings(s);
        transport.setDevice(QString::fromStdString(pty.open() ? pty.slavePath : std::string()));
        ok = transport.open();
        QObject::connect(&transport, &Transport::received, &transport,
                         [this](const QByteArray& b) { pieces << b; });
    }
    bool send(const QByteArray& b) {
        return ::write(pty.master, b.constData(), size_t(b.size())) == b.size();
    }
    QByteArray all() const { return pieces.join(); }
    // Waits, without turning the event loop, until what the far end sent lies in the
    // driver's queue.
    bool inDriver() {
        pollfd p{pty.slave, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }
};

} // namespace

class tst_serialtransport : public QObject {
    Q_OBJECT
  private slots:
    // The first bytes of a reply wake the reader; told that the rest is due, it takes the
    // rest when it can all have come, in one piece, whatever the split. More than was told
    // (bytes after the frame) and less (a gap in the reply) arrive all the same.
    void restOfAReplyInOnePiece_data() {
        QTest::addColumn<int>("split");
        QTest::addColumn<int>("told");  // bytes said to be due, of the rest
        QTest::addColumn<int>("extra"); // bytes beyond the reply, sent with the rest
        for (int split = 1; split < kReply.size(); ++split)
            QTest::addRow("split after byte %d", split) << split << int(kReply.size()) - split << 0;
        QTest::newRow("three bytes more than told") << 3 << int(kReply.size()) - 3 << 3;
        QTest::newRow("more told than come") << 3 << int(kReply.size()) << 0;
    }
    void restOfAReplyInOnePiece() {
        QFETCH(int, split);
        QFETCH(int, told);
        QFETCH(int, extra);
        // At 300 baud the rest of a reply is due 34 to 367 ms later. Its first byte is sent at
        // once, the others 4 ms later: a reader that listened meanwhile would take them apart.
        Line line(300);
        QVERIFY(line.ok);
        const QByteArray rest = kReply.mid(split) + QByteArray(extra, '\x55');
        QObject::connect(
            &line.transport, &Transport::received, &line.transport, [&](const QByteArray&) {
                if (line.pieces.size() != 1)
                    return;
                line.transport.expect(told);
                QVERIFY(line.send(rest.left(1)));
                QTimer::singleShot(4, &line.transport, [&] { QVERIFY(line.send(rest.mid(1))); });
            });
        QVERIFY(line.send(kReply.left(split)));
        QTRY_COMPARE(line.all(), kReply.left(split) + rest);
        QCOMPARE(line.pieces.size(), 2);
        QCOMPARE(line.pieces.first(), kReply.left(split));
        // Listening again afterwards: the next byte is delivered as it comes.
        QVERIFY(line.send("\x01"));
        QTRY_COMPARE(line.pieces.size(), 3);
        QCOMPARE(line.lost.count(), 0);
    }

    // A quiet spell ends with a flush (what waited is dropped) and with a write: the line
    // listens again at once, and nothing is lost after it.
    void flushAndWriteEndAQuietSpell_data() {
        QTest::addColumn<bool>("flush");
        QTest::newRow("discardInput") << true;
        QTest::newRow("write") << false;
    }
    void flushAndWriteEndAQuietSpell() {
        QFETCH(bool, flush);
        Line line(300); // the spell would last 367 ms
        QVERIFY(line.ok);
        QVERIFY(line.send(kReply.left(1)));
        QTRY_COMPARE(line.pieces.size(), 1);
        line.transport.expect(kReply.size() - 1);
        if (flush) {
            QVERIFY(line.send(kReply.mid(1)));
            QVERIFY(line.inDriver());
            line.transport.discardInput();
        } else {
            QVERIFY(line.transport.write(QByteArray::fromHex("01030000000305CB")));
        }
        QVERIFY(line.send("\x02"));
        QTRY_VERIFY_WITH_TIMEOUT(!line.pieces.isEmpty() && line.pieces.last().endsWith('\x02'),
                                 200);
        QCOMPARE(line.all(), kReply.left(1) + '\x02');
    }

    // Nothing waits: the input flush is left out, and bytes that do wait are dropped.
    void discardInputDropsWhatWaits() {
        Line line(19200);
        QVERIFY(line.ok);
        line.transport.discardInput();
        QVERIFY(line.send(kReply));
        QVERIFY(line.inDriver());
        line.transport.discardInput();
        QVERIFY(line.send("\x07"));
        QTRY_COMPARE(line.all(), QByteArray("\x07"));
    }

    // The far end hangs up while the reader is quiet: the loss is noticed when the spell
    // ends, reported once, and the transport is closed.
    void lossDuringAQuietSpell() {
        Line line(1200);
        QVERIFY(line.ok);
        QVERIFY(line.send(kReply.left(2)));
        QTRY_COMPARE(line.pieces.size(), 1);
        line.transport.expect(kReply.size() - 2);
        line.pty.closeMaster();
        QTRY_COMPARE(line.lost.count(), 1);
        QVERIFY(!line.transport.isOpen());
        QTest::qWait(50);
        QCOMPARE(line.lost.count(), 1);
        QVERIFY(!line.transport.write(kReply));
    }

    // Requests go straight to the driver, whole and in order, one after the other.
    void writesReachTheLineInOrder() {
        Line line(19200);
        QVERIFY(line.ok);
        QByteArray sent;
        for (int i = 0; i < 50; ++i) {
            const QByteArray request = QByteArray::fromHex("010300000003") + char(i) + char(i);
            QVERIFY(line.transport.write(request));
            QVERIFY(line.transport.allWritten());
            sent += request;
        }
        QByteArray heard;
        char buf[512];
        pollfd p{line.pty.master, POLLIN, 0};
        while (heard.size() < sent.size() && ::poll(&p, 1, 3000) == 1) {
            const ssize_t n = ::read(line.pty.master, buf, sizeof buf);
            QVERIFY(n > 0);
            heard.append(buf, n);
        }
        QCOMPARE(heard, sent);
    }
};

QTEST_GUILESS_MAIN(tst_serialtransport)
#include "tst_serialtransport.moc"
