// The commissioning record of a session with the window against the virtual sensor: the
// journal written as the operator works, the record made from the tools menu as HTML and JSON,
// and the record made again from the journal once the window is gone.

#include "commissioning/sessionjournal.h"
#include "session/sessionrecorder.h"
#include "tests/e2e/e2ebench.h"
#include "ui/commissioningmenu.h"
#include "ui/electrodedialog.h"
#include "ui/guidedialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace phcom;
using namespace phcom::e2e;
using namespace phcom::commissioning;

namespace {

// Answers the next questions for a file with `paths`, one after the other, and records what
// was asked.
struct FileAnswers {
    FileAnswers() {
        setFileChooser(
            [this](FileQuestion question, const QString&, const QString& start, const QString&) {
                asked << std::make_pair(question, start);
                return paths.isEmpty() ? QString() : paths.takeFirst();
            });
    }
    ~FileAnswers() { setFileChooser({}); }
    QStringList paths;
    QList<std::pair<FileQuestion, QString>> asked;
};

bool trigger(Bench& b, const QString& action) {
    auto* a = b.window->toolsMenu()->findChild<QAction*>(action);
    if (!a)
        return false;
    a->trigger();
    return true;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_e2e_commissioning : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void sessionRecord();
    void journalIsPrivateAndKeepsStatistics();
    void journalStoppedIsSaid_data();
    void journalStoppedIsSaid();
    void toolsWorkAfterTheGuide();

  private:
    QTemporaryDir data_;
    QTemporaryDir out_;
};

void tst_e2e_commissioning::initTestCase() {
    // The session journals go here, not into the user's data folder.
    qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
}

// A commissioning session as a technician runs it: the calibration read, a write that gets
// no answer and is made again, the address changed, an electrode check, readings; then the
// record from the tools menu, and again from the journal after the window has closed.
void tst_e2e_commissioning::sessionRecord() {
    auto b = std::make_unique<Bench>();
    QVERIFY2(b->start(), b->sensor->lastError().c_str());
    auto* recorder = b->window->findChild<SessionRecorder*>(QStringLiteral("sessionRecorder"));
    QVERIFY(recorder);
    const QString journal = recorder->journalPath();
    QVERIFY2(journal.startsWith(QDir(data_.path()).absolutePath()), qPrintable(journal));
    QVERIFY2(recorder->journalError().isEmpty(), qPrintable(recorder->journalError()));
    QSignalSpy judged(&b->window->logic().cycle(), &Cycle::judged);
    std::uint64_t sent = 0;
    const auto exchange = [&](const std::function<bool()>& act) {
        const qsizetype before = judged.count();
        if (!act())
            return false;
        ++sent;
        return b->sensor->waitForRequests(sent, kSensorWait) &&
               QTest::qWaitFor([&] { return judged.count() > before; }, 5000);
    };

    // Start values: the three calibration rows (row 2 is hidden in the window).
    for (const QString& name : {ctl::txtsetValue(2), ctl::cmdSet(2), ctl::cmdREAD(2)})
        b->find<QWidget>(name)->show();
    QVERIFY(b->sensor->setRegister(4, 9800));
    for (int row = 0; row < 3; ++row)
        QVERIFY(exchange([&] { return b->click(ctl::cmdREAD(row)); }));

    // The neutral offset written: lost once, then confirmed; the coefficient corrected.
    QVERIFY(b->type(ctl::txtsetValue(1), "3"));
    b->sensor->injectOnce(sim::Fault::NoReply);
    QVERIFY(exchange([&] { return b->click(ctl::cmdSet(1)); }));
    QVERIFY(exchange([&] { return b->click(ctl::cmdSet(1)); }));
    QVERIFY(b->type(ctl::txtsetValue(0), "1.0250"));
    QVERIFY(exchange([&] { return b->click(ctl::cmdSet(0)); }));

    // Readings at pH 6.86, the address changed to 5, the end values read from there.
    b->sensor->setSolutionPh(6.86);
    for (int i = 0; i < 3; ++i)
        QVERIFY(exchange([&] { return b->click(ctl::comDoOnce); }));
    QVERIFY(b->type(ctl::txtSetID(0), "1"));
    QVERIFY(b->type(ctl::txtSetID(1), "5"));
    QVERIFY(exchange([&] { return b->click(ctl::cmdChangeID); }));
    QTRY_COMPARE(b->text(ctl::txtStationID), QStringLiteral("5"));
    for (int row = 0; row < 3; ++row)
        QVERIFY(exchange([&] { return b->click(ctl::cmdREAD(row)); }));

    // The electrode check reaches the record through the dialog's signal.
    QVERIFY(trigger(*b, QStringLiteral("actElectrodeCheck")));
    auto* dialog = b->window->findChild<ElectrodeDialog*>(QStringLiteral("frmElectrode"));
    QVERIFY(dialog);
    const ElectrodeCheckRecord check = makeElectrodeCheck(
        QDateTime::currentDateTime(), {{{4.01, 677}, false}, {{6.86, 508}, true}}, 24.5, {}, 500);
    emit dialog->checkCompleted(check);
    dialog->close();

    // The record from the tools menu, where the operator chooses.
    const QString html = out_.filePath(QStringLiteral("record.html"));
    FileAnswers files;
    QVERIFY(trigger(*b, QStringLiteral("actCommissioningRecord"))); // cancelled
    QCOMPARE(b->messageTexts(), QStringList());
    QVERIFY(QDir(out_.path()).isEmpty());
    files.paths = {out_.filePath(QStringLiteral("record"))};
    QVERIFY(trigger(*b, QStringLiteral("actCommissioningRecord")));
    QCOMPARE(files.asked.size(), 2);
    QCOMPARE(files.asked[1].first, FileQuestion::Save);
    // Named by its document number: made now, for the port.
    static const QRegularExpression numbered(
        QStringLiteral("^phcom-record-PHC-\\d{8}-\\d{6}-COM4\\.html$"));
    QVERIFY2(QFileInfo(files.asked[1].second).fileName().contains(numbered),
             qPrintable(files.asked[1].second));
    QCOMPARE(b->messageTexts().size(), 1);
    QVERIFY2(b->messageTexts()[0].startsWith(QStringLiteral("调试记录已保存")),
             qPrintable(b->messageTexts()[0]));
    QString error;
    const auto made =
        recordFromJson(contents(out_.filePath(QStringLiteral("record.json"))), &error);
    QVERIFY2(made, qPrintable(error));
    const Record& r = *made;
    QVERIFY(contents(html).startsWith("<!DOCTYPE html>"));
    QVERIFY(QString::fromUtf8(contents(html)).contains(QStringLiteral("1 → 5（已修改）")));

    QCOMPARE(r.port, QStringLiteral("COM4"));
    QCOMPARE(r.baudRate, 19200);
    QCOMPARE(r.toolVersion, QStringLiteral("1.0"));
    QVERIFY(r.startedAt.isValid() && r.endedAt.isValid() && r.startedAt <= r.endedAt);
    QCOMPARE(r.addressBefore, std::optional<int>(1));
    QCOMPARE(r.addressAfter, std::optional<int>(5));
    QVERIFY((r.calibrationStart.registers == std::array<std::optional<int>, 3>{9800, 0, 10000}));
    QVERIFY((r.calibrationEnd.registers == std::array<std::optional<int>, 3>{10250, 3, 10000}));
    QCOMPARE(r.writes.size(), std::size_t(4));
    const std::pair<Parameter, ReplyVerdict> writes[] = {
        {Parameter::NeutralOffset, ReplyVerdict::NoReply},
        {Parameter::NeutralOffset, ReplyVerdict::Confirmed},
        {Parameter::RangeScaling, ReplyVerdict::Confirmed},
        {Parameter::Address, ReplyVerdict::Confirmed}};
    const int registers[] = {3, 3, 10250, 5};
    for (std::size_t i = 0; i < r.writes.size(); ++i) {
        QCOMPARE(r.writes[i].parameter, writes[i].first);
        QCOMPARE(r.writes[i].reply, writes[i].second);
        QCOMPARE(r.writes[i].registerValue, registers[i]);
    }
    QCOMPARE(r.electrodeChecks.size(), std::size_t(1));
    QVERIFY(r.electrodeChecks[0] == check);
    QVERIFY(r.statistics);
    QCOMPARE(r.statistics->requests, qint64(sent));
    QCOMPARE(r.statistics->validReplies, qint64(sent - 1));
    QCOMPARE(r.statistics->noReply, qint64(1));
    QVERIFY(r.statistics->responseMedianMs && *r.statistics->responseMedianMs > 0);
    // The trend: the readings in the buffer (pH as the new calibration shows it), drawn; the
    // journal keeps at most one a second, so of the three quick reads the first at least.
    QVERIFY(!r.trend.empty() && r.trend.size() <= 3);
    for (const TrendPoint& p : r.trend) {
        QCOMPARE(p.ph, std::optional<double>(b->sensor->reg(0) / 100.0));
        QCOMPARE(p.mv, std::optional<double>(b->sensor->reg(1)));
    }
    QImage picture;
    QVERIFY(picture.loadFromData(r.trendPng, "PNG"));
    QVERIFY(picture.width() > 300);

    // The window closes; the journal alone makes the same record, ended and with the
    // statistics as they were at the end.
    const qint64 requests = r.statistics->requests;
    b.reset();
    b = std::make_unique<Bench>();
    QVERIFY2(b->start(), b->sensor->lastError().c_str());
    QVERIFY(b->window->findChild<SessionRecorder*>()->journalPath() != journal);
    files.paths = {journal, out_.filePath(QStringLiteral("again.html"))};
    QVERIFY(trigger(*b, QStringLiteral("actCommissioningFromJournal")));
    QCOMPARE(files.asked.size(), 4);
    QCOMPARE(files.asked[2],
             std::make_pair(FileQuestion::Session, SessionRecorder::defaultFolder()));
    QCOMPARE(files.asked[3].first, FileQuestion::Save);
    QCOMPARE(b->messageTexts().size(), 1);
    const auto again = recordFromJson(contents(out_.filePath(QStringLiteral("again.json"))));
    QVERIFY(again);
    QVERIFY(again->endedAt.isValid());
    QCOMPARE(again->statistics->requests, requests);
    QVERIFY(again->writes == r.writes);
    QVERIFY(again->calibrationEnd == r.calibrationEnd);
    QVERIFY(again->trend == r.trend);
    QCOMPARE(again->trendPng, r.trendPng);
    QVERIFY(again->electrodeChecks == r.electrodeChecks);

    // A file that is no journal is refused with a message, and nothing is written.
    files.paths = {html};
    QVERIFY(trigger(*b, QStringLiteral("actCommissioningFromJournal")));
    QCOMPARE(files.asked.size(), 5); // no question where to save
    QCOMPARE(b->messageTexts().size(), 2);
    QVERIFY2(b->messageTexts()[1].contains(QStringLiteral("不是调试会话日志")),
             qPrintable(b->messageTexts()[1]));
    QCOMPARE(b->messages[1].icon, MsgIcon::Exclamation);
}

// The data folder and the journal are the user's alone whatever the umask, and the link
// statistics reach the journal within a second of a request (a crash loses at most that).
void tst_e2e_commissioning::journalIsPrivateAndKeepsStatistics() {
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const auto restore =
        qScopeGuard([this] { qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit()); });
    const mode_t umaskBefore = ::umask(0);
    auto b = std::make_unique<Bench>();
    const bool started = b->start();
    ::umask(umaskBefore);
    QVERIFY2(started, b->sensor->lastError().c_str());
    auto* recorder = b->window->findChild<SessionRecorder*>(QStringLiteral("sessionRecorder"));
    const QString journal = recorder->journalPath();
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 07777u;
    };
    QCOMPARE(mode(QFileInfo(journal).absolutePath()), 0700u);                           // sessions/
    QCOMPARE(mode(QFileInfo(QFileInfo(journal).absolutePath()).absolutePath()), 0700u); // data
    QCOMPARE(mode(journal), 0600u);

    QSignalSpy judged(&b->window->logic().cycle(), &Cycle::judged);
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(b->click(ctl::comDoOnce));
        QTRY_COMPARE_WITH_TIMEOUT(judged.count(), i, 5000);
    }
    // No minute's wait, no window closed: the journal alone has them after a second.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto r = SessionJournal::read(journal).record;
            return r && r->statistics && r->statistics->requests == 3 &&
                   r->statistics->validReplies == 3;
        }(),
        2500);
}

// A journal that cannot be written, from the start (its folder a planted symbolic link) or
// later (its file gone): the status line and the tools menu say so, once, with the cause; the
// session goes on in memory, and a link's target gets nothing.
void tst_e2e_commissioning::journalStoppedIsSaid_data() {
    QTest::addColumn<bool>("atStart");
    QTest::newRow("sessions is a planted symbolic link") << true;
    QTest::newRow("the journal goes away mid-session") << false;
}

void tst_e2e_commissioning::journalStoppedIsSaid() {
    QFETCH(bool, atStart);
    QTemporaryDir data;
    QTemporaryDir elsewhere;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const auto restore =
        qScopeGuard([this] { qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit()); });
    const QString sessions = SessionRecorder::defaultFolder();
    if (atStart) {
        QVERIFY(QDir().mkpath(QFileInfo(sessions).absolutePath()));
        QVERIFY(QFile::link(elsewhere.path(), sessions));
    }
    auto b = std::make_unique<Bench>();
    QVERIFY2(b->start(), b->sensor->lastError().c_str());
    auto* recorder = b->window->findChild<SessionRecorder*>(QStringLiteral("sessionRecorder"));
    QSignalSpy judged(&b->window->logic().cycle(), &Cycle::judged);
    if (!atStart) {
        QTest::qWait(50);
        QVERIFY(recorder->journalError().isEmpty());
        QVERIFY(QFile::remove(recorder->journalPath()));
        QVERIFY(b->click(ctl::comDoOnce));
        QTRY_COMPARE_WITH_TIMEOUT(judged.count(), 1, 5000);
    }

    const QString cause = atStart ? QStringLiteral("符号链接") : recorder->journalPath();
    QTRY_VERIFY_WITH_TIMEOUT(
        b->text(ctl::lblStatus).startsWith(QStringLiteral("会话日志已停止写入")), 2000);
    QVERIFY2(b->text(ctl::lblStatus).contains(cause), qPrintable(b->text(ctl::lblStatus)));
    const auto entries = [&] {
        QList<QAction*> found;
        for (QAction* a : b->window->toolsMenu()->actions())
            if (a->objectName() == QLatin1String("actJournalStopped"))
                found << a;
        return found;
    };
    QCOMPARE(entries().size(), 1);
    QVERIFY(entries()[0]->text().contains(cause));
    QVERIFY(!entries()[0]->isEnabled());

    // Said once: further requests keep their own status line, and no second entry comes.
    for (int i = judged.count() + 1; i <= 3; ++i) {
        QVERIFY(b->click(ctl::comDoOnce));
        QTRY_COMPARE_WITH_TIMEOUT(judged.count(), i, 5000);
    }
    QTest::qWait(1200); // a statistics tick
    QVERIFY(!b->text(ctl::lblStatus).startsWith(QStringLiteral("会话日志")));
    QCOMPARE(entries().size(), 1);
    QVERIFY(recorder->record().statistics);
    QCOMPARE(recorder->record().statistics->requests, qint64(3));
    QVERIFY(QDir(elsewhere.path()).isEmpty());
}

// Every entry of the tools menu opens its own window after the guide has been open (the guide
// holds an electrode check of its own inside it), and opening an entry again brings back the
// same window rather than a second one.
void tst_e2e_commissioning::toolsWorkAfterTheGuide() {
    Bench b;
    QVERIFY2(b.start(), b.sensor->lastError().c_str());
    QVERIFY(trigger(b, QStringLiteral("actGuide")));
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    GuideDialog* guide = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<GuideDialog*>(w); g && g->isVisible())
            guide = g;
    QVERIFY(guide);
    guide->goTo(GuideDialog::Electrode);
    guide->close();

    const auto openChecks = [] {
        QList<ElectrodeDialog*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<ElectrodeDialog*>(w); d && d->isVisible())
                shown << d;
        return shown;
    };
    QVERIFY(trigger(b, QStringLiteral("actElectrodeCheck")));
    QTRY_COMPARE(openChecks().size(), 1);
    ElectrodeDialog* check = openChecks().front();
    QVERIFY(check != guide->electrodeCheck());
    QVERIFY(check->isWindow());
    check->close();
    QVERIFY(trigger(b, QStringLiteral("actElectrodeCheck")));
    QTRY_COMPARE(openChecks().size(), 1);
    QCOMPARE(openChecks().front(), check);
    check->close();

    // The guide itself comes back as it was left.
    QVERIFY(trigger(b, QStringLiteral("actGuide")));
    QTRY_VERIFY(guide->isVisible());
    QCOMPARE(guide->step(), int(GuideDialog::Electrode));
}

QTEST_MAIN(tst_e2e_commissioning)
#include "tst_e2e_commissioning.moc"
