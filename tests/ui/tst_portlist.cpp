// The window's port list marks the ports whose device is present, by itself as devices come
// and go, and only in the open list: the items keep their texts, the control its place.

#include "form/controls.h"
#include "tests/support/ptyline.h"
#include "tests/support/settingsdir.h"
#include "ui/frmmain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <memory>

using namespace phcom;

namespace {

// Whether a picture holds a clearly green pixel (the mark) within `rect`.
bool hasGreen(const QImage& image, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 120 && c.red() < 80 && c.blue() < 80)
                return true;
        }
    }
    return false;
}

} // namespace

class tst_portlist : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SettingsDirGuard> settings_;
    std::unique_ptr<test::PtyLine> line_; // its PHCOM_PORTS directory is the one watched
    std::unique_ptr<frmMain> w_;
    QComboBox* ports_ = nullptr;

    bool isMarked(int port) const {
        return ports_->itemData(port - 1, frmMain::PresentRole).toBool();
    }
    QString tip(int port) const { return ports_->itemData(port - 1, Qt::ToolTipRole).toString(); }

  private slots:
    void init() {
        settings_ = std::make_unique<test::SettingsDirGuard>(); // no comm.set: nothing opens
        line_ = std::make_unique<test::PtyLine>();
        w_ = std::make_unique<frmMain>();
        w_->setMessageSink([](const QString&, const QString&, MsgIcon) {});
        w_->load();
        ports_ = w_->findChild<QComboBox*>(ctl::Combo1);
        QVERIFY(ports_);
    }
    void cleanup() {
        w_.reset();
        line_.reset();
        settings_.reset();
    }

    // A link made in the watched PHCOM_PORTS directory marks its item and names its device
    // without any click, and removing it takes the mark away again.
    void aLinkMarksItsItemWithoutAClick() {
        for (int port = 1; port <= 16; ++port)
            QVERIFY2(!isMarked(port), qPrintable(QString::number(port)));
        const QRect place = ports_->geometry();
        QVERIFY(line_->link(6));
        QTRY_VERIFY(isMarked(6));
        QVERIFY2(tip(6).contains(line_->device()), qPrintable(tip(6)));
        for (int port = 1; port <= 16; ++port)
            QCOMPARE(ports_->itemText(port - 1), QStringLiteral("COM%1").arg(port));
        QCOMPARE(ports_->geometry(), place);
        QVERIFY(!ports_->view()->isVisible()); // the list was never opened

        line_->ports().unlink(6);
        QTRY_VERIFY(!isMarked(6));
        QCOMPARE(tip(6), msg::noDevice(QStringLiteral("COM6")));
    }

    // The open list draws the mark beside a present port, none beside an absent one, and
    // follows a device plugged in while it is open; the edit field shows no mark.
    void theOpenListShowsTheMarks() {
        QVERIFY(line_->link(2));
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        const QImage field = ports_->grab().toImage();
        ports_->showPopup();
        QAbstractItemView* view = ports_->view();
        QTRY_VERIFY(view->isVisible());
        QVERIFY(isMarked(2)); // refreshed as the list opened
        const auto row = [&](int port) {
            return view->visualRect(view->model()->index(port - 1, 0));
        };
        const auto shown = [&](int port) {
            return hasGreen(view->viewport()->grab().toImage(), row(port));
        };
        QVERIFY(shown(2));
        QVERIFY(!shown(1));
        QVERIFY(!shown(3));

        sim::Pty other;
        QVERIFY(other.open());
        QVERIFY(line_->ports().link(3, QString::fromStdString(other.slavePath)));
        QTRY_VERIFY(shown(3));
        ports_->hidePopup();

        QVERIFY(!hasGreen(field, field.rect()));
        ports_->setCurrentIndex(1); // a present port chosen: its field stays without the mark
        QVERIFY(!hasGreen(ports_->grab().toImage(), ports_->rect()));
    }
};

QTEST_MAIN(tst_portlist)
#include "tst_portlist.moc"
