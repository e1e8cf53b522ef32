// What the layers below the window and the system say, in the window's words: known texts
// worded part by part, a system error by what strerror() says for it here, and what is not
// known left as said. (The English window's words: tst_toolwindows.)

#include "form/causes.h"

#include <QTest>
#include <cerrno>
#include <cstring>

using namespace phcom;

namespace {
// Asking strerror() at run time keeps the rows below free of one C library's wording or language;
// its bytes are in the local 8-bit encoding, hence the decoding.
QString sys(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

// Qt Test calls each _data slot first, then runs the slot of the same name once for every row it
// added.
class tst_causes : public QObject {
    Q_OBJECT
  private slots:
    void cause_data() {
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("worded");
        QTest::newRow("the client") << "the port is not open"
                                    << "串口未打开";
        QTest::newRow("the serial line") << "device removed"
                                         << "设备已拔出";
        // The text after the colon is worded in its own right, while the device path passes
        // through unchanged.
        QTest::newRow("a part that is a cause") << "/dev/ttyUSB0 went away: line hung up"
                                                << "/dev/ttyUSB0 已断开：线路已挂断";
        QTest::newRow("the system's error inside the publisher's")
            << sys(ECONNREFUSED) + ", trying again in 4 s"
            << "连接被拒绝，4 秒后重试";
        // The inner text brings its own full stop, giving "lost., trying"; the stop has to go, and
        // the delay keeps its fraction.
        QTest::newRow("libmosquitto's inside the publisher's")
            << "The connection was lost., trying again in 0.5 s"
            << "连接已断开，0.5 秒后重试";
        QTest::newRow("the broker's refusal") << "Connection Refused: not authorised."
                                              << "服务器拒绝连接：未获授权";
        QTest::newRow("the more precise text first") << "/dev/ttyS0 does not take 14400 baud 8N1"
                                                     << "/dev/ttyS0 不接受 14400 波特 8N1";
        QTest::newRow("a TLS check")
            << "TLS: the certificate it showed is not for broker.example (the host name check "
               "failed)"
            << "TLS：服务器出示的证书不属于 broker.example（主机名检查未通过）";
        // A part holding a place marker is not filled in turn.
        QTest::newRow("parts taken as they are")
            << "cannot open a%2b: " + sys(EACCES) << "无法打开 a%2b：没有权限";
        // An error without a wording is shown by its symbolic name, not by the strerror() text
        // that came in.
        QTest::newRow("a system error not worded here") << sys(ENOEXEC) << "系统错误 ENOEXEC";
        QTest::newRow("not known") << "a text from elsewhere"
                                   << "a text from elsewhere";
        QTest::newRow("nothing") << ""
                                 << "";
    }
    void cause() {
        QFETCH(QString, said);
        QFETCH(QString, worded);
        QCOMPARE(msg::cause(said), worded);
    }

    void verdict_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("worded");
        QTest::newRow("ok") << "ok"
                            << "应答正确";
        // The code stays text, so "02" keeps its leading zero.
        QTest::newRow("exception") << "exception:02"
                                   << "异常应答 02";
        QTest::newRow("a known drop") << "dropped:transaction"
                                      << "应答已丢弃：事务号不属于本次请求";
        // An unlisted reason still counts as a drop and is kept in brackets, so the detail is not
        // lost.
        QTest::newRow("another drop") << "dropped:other"
                                      << "应答已丢弃（other）";
        // "okay" begins with "ok" but must come back as it is: the whole word has to match, not
        // its start.
        QTest::newRow("not known") << "okay"
                                   << "okay";
    }
    void verdict() {
        QFETCH(QString, word);
        QFETCH(QString, worded);
        QCOMPARE(msg::verdict(word), worded);
    }
};

// Only strings are compared, so no GUI application or display is needed.
QTEST_GUILESS_MAIN(tst_causes)
#include "tst_causes.moc"
