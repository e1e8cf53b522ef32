// Recording while the window polls the virtual sensor: the CSV read back line by line against
// what the window showed and what the sensor sent, the traffic log beside it, a disk that
// fills up and a file that cannot be opened; the stability mark while polling.

#include "session/replyrecording.h"
#include "session/sessiontrend.h"
#include "tests/e2e/e2ebench.h"
#include "ui/documents.h"
#include "ui/trendtools.h"
#include "ui/trendwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace phcom;
using namespace phcom::e2e;

namespace {

// What the window showed when a measurement read was judged.
struct Shown {
    QString verdict;
    QStringList boxes; // txtValue(0..2)
};

QByteArray bytesOf(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QString recordTitle() {
    return QStringLiteral("测量记录");
}

} // namespace

class tst_e2e_recording : public QObject {
    Q_OBJECT

    std::unique_ptr<Bench> b_;
    TrendTools* tools_ = nullptr;
    std::unique_ptr<QTemporaryDir> dir_; // a fresh one for each test: records are appended to
    QString suggested_;                  // the path the file dialog was opened on

    QString path(const QString& name) const { return dir_->filePath(name); }
    QAction* action(const QString& name) const { return b_->window->findChild<QAction*>(name); }

    // Records into `file` as the operator does: the tools menu, then the file dialog.
    void startRecording(const QString& file) {
        tools_->setPathChooser([this, file](QWidget*, const QString& suggested) {
            suggested_ = suggested;
            return file;
        });
        action(QStringLiteral("actRecord"))->trigger();
    }

    void startPolling(int ms) {
        QVERIFY(b_->type(ctl::txtTimerSet, QString::number(ms)));
        QVERIFY(b_->click(ctl::cmdOneM));
    }

    void stopPolling() {
        QVERIFY(b_->click(ctl::cmdStopOnce));
        QTRY_VERIFY(!b_->window->logic().cycle().awaiting());
    }

  private slots:
    void init();
    void cleanup();

    void recordsEveryReplyUnderFaults();
    void settledFlags_data();
    void settledFlags();
    void fullDiskStopsTheRecording();
    void fileThatCannotBeOpened();
};

void tst_e2e_recording::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    sim::SensorOptions o = sensorOptions();
    o.frozen = false; // drift and noise: every line holds other values
    b_ = std::make_unique<Bench>(o);
    QVERIFY(b_->start());
    tools_ = trendTools(*b_->window);
    QVERIFY(tools_);
}

void tst_e2e_recording::cleanup() {
    b_.reset();
    tools_ = nullptr;
}

void tst_e2e_recording::recordsEveryReplyUnderFaults() {
    QList<Shown> shown;
    connect(&b_->window->logic().cycle(), &Cycle::judged, this, [&](const session::Event& e) {
        shown << Shown{
            outcomeWord(e.result.judgement),
            {b_->text(ctl::txtValue(0)), b_->text(ctl::txtValue(1)), b_->text(ctl::txtValue(2))}};
    });
    action(QStringLiteral("actRecordTraffic"))->trigger();
    const QString file = path(QStringLiteral("run.csv"));
    startRecording(file);
    QVERIFY(tools_->recording().recording());
    QCOMPARE(action(QStringLiteral("actRecord"))->text(), QStringLiteral("停止记录"));
    const QFileInfo offered(suggested_);
    // The Documents folder where there is one, else home (never the working directory).
    QCOMPARE(offered.absolutePath(), QDir(documentsFolder()).absolutePath());
    QVERIFY2(QRegularExpression(QStringLiteral("^phcom-\\d{8}-\\d{6}\\.csv$"))
                 .match(offered.fileName())
                 .hasMatch(),
             qPrintable(offered.fileName()));

    b_->sensor->setFault(sim::FaultPlan::everyNth(sim::Fault::BadCrc, 3));
    QLabel& mark = tools_->stabilityMark();
    startPolling(100);
    QTRY_VERIFY(mark.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(shown.size() >= 30, 20000);
    QCOMPARE(mark.text(), QStringLiteral("数据不足")); // three seconds are not enough
    stopPolling();
    QVERIFY(!mark.isVisible());
    action(QStringLiteral("actRecord"))->trigger();
    QVERIFY(!tools_->recording().recording());

    const recording::RecordFile record = recording::readRecord(file);
    QVERIFY2(record.error.isEmpty(), qPrintable(record.error));
    QVERIFY(record.badLines.isEmpty());
    QCOMPARE(qsizetype(record.rows.size()), shown.size());
    QCOMPARE(tools_->recording().linesWritten(), shown.size());
    const std::vector<sim::Exchange> sent = b_->sensor->log();
    QCOMPARE(qsizetype(sent.size()), shown.size());

    qsizetype valid = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const recording::RecordRow& row = record.rows[std::size_t(i)];
        const QString at = QStringLiteral("line %1").arg(i + 3);
        QVERIFY2(row.port == QStringLiteral("COM4") && row.rate == 19200 && row.address == 1,
                 qPrintable(at));
        QCOMPARE(row.verdict, shown[i].verdict);
        // Every third reply has its CRC spoilt.
        QCOMPARE(row.verdict, QString::fromLatin1(i % 3 == 2 ? "crc" : "ok"));
        QCOMPARE(row.raw, bytesOf(sent[std::size_t(i)].reply));
        QVERIFY2(row.responseMs && *row.responseMs >= 0 && *row.responseMs < 100, qPrintable(at));
        QVERIFY2(!row.phSettled && !row.mvSettled, qPrintable(at));
        if (i > 0)
            QVERIFY(record.rows[std::size_t(i - 1)].time <= row.time);
        if (row.verdict != QLatin1String("ok")) {
            QVERIFY2(!row.ph && !row.mv && !row.ad, qPrintable(at));
            continue;
        }
        ++valid;
        QVERIFY2(row.ph && row.mv && row.ad && !row.fourth, qPrintable(at));
        const QStringList values = {QString::number(*row.ph, 'f', 2), QString::number(*row.mv),
                                    QString::number(*row.ad)};
        QCOMPARE(values, shown[i].boxes);
    }
    QCOMPARE(tools_->trend().store().size(), std::size_t(valid));

    // The traffic log beside it: every request and every reply.
    QFile log(trafficLogPathFor(file));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArrayList lines = log.readAll().split('\n');
    const auto count = [&](const char* direction) {
        return std::ranges::count_if(
            lines, [&](const QByteArray& l) { return l.contains(QByteArray(direction)); });
    };
    QCOMPARE(count("Z TX "), shown.size());
    QCOMPARE(count("Z RX "), shown.size());
}

void tst_e2e_recording::settledFlags_data() {
    QTest::addColumn<double>("offset"); // of the readings before polling from the sensor's
    QTest::addColumn<bool>("settled");
    QTest::newRow("the same before") << 0.0 << true;
    QTest::newRow("half a pH off before") << 0.5 << false;
}

// The settled columns give the verdict of the trailing window at each reply: half a minute
// of readings is put into the trend before polling starts, then the sensor's own.
void tst_e2e_recording::settledFlags() {
    QFETCH(double, offset);
    QFETCH(bool, settled);
    b_->sensor->setFrozen(true);
    const double ph = b_->sensor->reg(0) / 100.0;
    const double mv = b_->sensor->reg(1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int s = 40; s > 0; --s)
        tools_->trend().add(now.addSecs(-s),
                            sensor::Reading{{}, ph + offset, mv - 59.16 * offset, 0.0, {}});

    const QString file = path(QStringLiteral("flags.csv"));
    startRecording(file);
    startPolling(100);
    QTRY_VERIFY(tools_->recording().linesWritten() >= 5);
    stopPolling();
    tools_->stopRecording();

    const recording::RecordFile record = recording::readRecord(file);
    QVERIFY(record.rows.size() >= 5);
    for (const recording::RecordRow& row : record.rows) {
        QCOMPARE(row.ph, std::optional(ph));
        QCOMPARE(row.phSettled, std::optional(settled));
        QCOMPARE(row.mvSettled, std::optional(settled));
    }
}

// The disk fills after two lines: the recording stops with a message that says so, the file
// holds exactly the lines reported, and polling goes on.
void tst_e2e_recording::fullDiskStopsTheRecording() {
    const QString file = path(QStringLiteral("full.csv"));
    startRecording(file);
    QVERIFY(tools_->recording().recording());
    const qint64 header = QFileInfo(file).size();
    tools_->recording().recorder().setMaxBytes(header + 250); // a line is about 100 bytes
    startPolling(100);

    QTRY_COMPARE_WITH_TIMEOUT(b_->messages.size(), 1, 10000);
    const Message& m = b_->messages.front();
    QCOMPARE(m.title, recordTitle());
    QCOMPARE(m.icon, MsgIcon::Exclamation);
    QVERIFY2(m.text.contains(QStringLiteral("写入记录文件")) &&
                 m.text.contains(QStringLiteral("已保存 2 行测量数据")),
             qPrintable(m.text));
    QVERIFY(!tools_->recording().recording());
    QCOMPARE(tools_->recording().linesWritten(), 2);
    QCOMPARE(action(QStringLiteral("actRecord"))->text(), QStringLiteral("开始记录..."));
    QVERIFY(b_->window->logic().polling().Timer2().isActive());
    stopPolling();

    const recording::RecordFile record = recording::readRecord(file);
    QVERIFY(record.error.isEmpty());
    QVERIFY(record.badLines.isEmpty());
    QCOMPARE(record.rows.size(), std::size_t(2));
    QVERIFY(QFileInfo(file).size() <= header + 250);
    QVERIFY(tools_->trendWindow()
                .findChild<QLabel*>(QStringLiteral("lblRecording"))
                ->text()
                .endsWith(QStringLiteral("中保存了 2 行")));
}

void tst_e2e_recording::fileThatCannotBeOpened() {
    startRecording(path(QStringLiteral("no-such-folder/run.csv")));
    QVERIFY(!tools_->recording().recording());
    QCOMPARE(b_->messages.size(), 1);
    QCOMPARE(b_->messages.front().title, recordTitle());
    QVERIFY2(b_->messages.front().text.startsWith(QStringLiteral("无法打开记录文件")),
             qPrintable(b_->messages.front().text));
    QCOMPARE(action(QStringLiteral("actRecord"))->text(), QStringLiteral("开始记录..."));
}

QTEST_MAIN(tst_e2e_recording)
#include "tst_e2e_recording.moc"
