/*
 * Offers a guide in a small box beside the main window when no communication settings have been
 * saved. offerGuideAtStart() only plants an event filter; the first show event makes the filter
 * remove itself and queue showOffer() on the event loop. That function checks the saved state,
 * builds the box and, on acceptance, triggers the caller's action. The filter has to be installed
 * before the window is first shown.
 */
#include "ui/guideoffer.h"

#include "transport/commset.h"
#include "ui/frmmain.h"
#include "ui/language.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace phcom {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("phcom", text);
}

const char* const kOfferKey = "guide/offerAtStart";

bool offerWanted() {
    // A settings file that cannot be used counts as no refusal, so the offer is made; so does a
    // file without the key, through the default of true.
    if (!language::settingsUsable())
        return true;
    return QSettings(language::settingsFile(), QSettings::IniFormat)
        .value(kOfferKey, true)
        .toBool();
}

void showOffer(frmMain& window, QAction* openGuide) {
    // Only a missing file leads to the offer: one that exists but reads with another status does
    // not.
    if (CommSet::read(CommSet::readPath()).status != CommSet::Status::Missing || !offerWanted())
        return;
    auto* box = new QDialog(&window);
    box->setObjectName(QStringLiteral("frmGuideOffer"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Offered, not imposed: the window keeps the keyboard.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowTitle(tr("调试向导"));
    auto* text =
        new QLabel(tr("还没有保存的串口设置。调试向导可以一步步完成调试：找到传感器的波特率和"
                      "地址并保存，读写校准参数，检查电极，最后生成调试记录。"),
                   box);
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    auto* never = new QCheckBox(tr("启动时不再提示"), box);
    never->setObjectName(QStringLiteral("chkNoGuideOffer"));
    auto* buttons = new QDialogButtonBox(box);
    QPushButton* open = buttons->addButton(tr("打开调试向导"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("cmdOpenGuide"));
    open->setDefault(true);
    buttons->addButton(tr("以后再说"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cmdNotNow"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    // The finished signal comes for both buttons and for closing the box, so the check box counts
    // either way. The action is held by QPointer because it may be deleted while the box is open.
    QObject::connect(box, &QDialog::finished, box, [never, openGuide = QPointer(openGuide)](int r) {
        if (never->isChecked() && language::settingsUsable())
            QSettings(language::settingsFile(), QSettings::IniFormat).setValue(kOfferKey, false);
        if (r == QDialog::Accepted && openGuide)
            openGuide->trigger();
    });
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(text);
    layout->addWidget(never);
    layout->addWidget(buttons);
    box->adjustSize();
    // Beside the window, right of it where the screen has room, else over its right edge.
    const QRect frame = window.frameGeometry();
    const QRect screen = window.screen() ? window.screen()->availableGeometry() : frame;
    const int beside = frame.right() + 8;
    // With a frame ending at x 1000 and a box 400 wide, beside is 1008; a screen ending at 1279 is
    // too narrow for 1408, so the box goes to 600.
    box->move(beside + box->frameGeometry().width() <= screen.right()
                  ? beside
                  : frame.right() - box->frameGeometry().width(),
              frame.top() + 40);
    box->show();
}

// Waits for the window's first show; the offer comes once start-up (which runs on that show)
// has read the saved settings.
class FirstShow : public QObject {
  public:
    FirstShow(frmMain& window, QAction* openGuide)
        : QObject(&window), window_(window), openGuide_(openGuide) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            window_.removeEventFilter(this);
            QTimer::singleShot(0, &window_, [w = &window_, a = openGuide_] { showOffer(*w, a); });
            // deleteLater() is used because this object is still running its own event handler.
            deleteLater();
        }
        return false;
    }

  private:
    frmMain& window_;
    QAction* openGuide_;
};

} // namespace

void offerGuideAtStart(frmMain& window, QAction* openGuide) {
    window.installEventFilter(new FirstShow(window, openGuide));
}

} // namespace phcom
