#include "ui/frmmain.h"

#include "form/controls.h"
#include "ui/commissioningmenu.h"
#include "ui/finderdialog.h"
#include "ui/fonts.h"
#include "ui/framebox.h"
#include "ui/language.h"
#include "ui/linesettings.h"
#include "ui/lineshape.h"
#include "ui/mqttpublishing.h"
#include "ui/networkdialog.h"
#include "ui/panelcache.h"
#include "ui/recordswindow.h"
#include "ui/trafficwindow.h"
#include "ui/trendtools.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

// Resources of the static library are linked in only when something refers to them.
static void initResources() {
    Q_INIT_RESOURCE(phcom_ui);
}

namespace phcom {

using ctl::Border;
using ctl::Centred;
using ctl::Control;
using ctl::Face;
using ctl::Hidden;
using ctl::Kind;
using ctl::RedText;
using ctl::Transparent;

// A drop-down list that says when its list is about to open, and when the operator has
// chosen an item: from the open list, or by stepping to it with the arrow keys or the wheel.
// QComboBox also reports as activated the text typed into the field when Enter or leaving
// the field finds it matching an item; that is typing, not a choice, and is not passed on.
// A class of its own to the meta-object system, for its accessible interface (ListAccessible).
class DropDown : public QComboBox {
    Q_OBJECT
  public:
    explicit DropDown(QWidget* parent) : QComboBox(parent) {
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (!finishingEdit_ && chosen)
                chosen(index);
        });
    }
    std::function<void()> beforePopup;
    std::function<void(int index)> chosen;
    void showPopup() override {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        const bool ends = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        const QScopedValueRollback finishing(finishingEdit_, finishingEdit_ || ends);
        QComboBox::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        const QScopedValueRollback finishing(finishingEdit_, true);
        QComboBox::focusOutEvent(e);
    }

  private:
    bool finishingEdit_ = false; // the edit field is being finished: Enter, or focus lost
};

namespace {

// What a screen reader finds of a list: its name says what it is ("串口号"), its value the
// port or rate it shows. Qt's own interface of a combo box names it by its value on Linux
// (where a label's relation is meant to name it), so the lists of the window bring their
// own: the popup list and the edit field as children, as Qt's, and opening the list.
class ListAccessible : public QAccessibleWidget {
  public:
    explicit ListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return list()->accessibleName();
        case QAccessible::Value:
            return list()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        s.editable = list()->isEditable();
        return s;
    }
    int childCount() const override { return list()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        QWidget* w = index == 0   ? static_cast<QWidget*>(list()->view())
                     : index == 1 ? list()->lineEdit()
                                  : nullptr;
        return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; child && i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction())
            return QAccessibleWidget::doAction(action);
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }

  private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* listAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(DropDown::staticMetaObject.className()))
        return new ListAccessible(static_cast<DropDown*>(object));
    return nullptr;
}

// The status line: a label whose text is cut with "…" where it is longer than the line. The
// label keeps the whole text, and so do its tooltip and its accessible name.
class StatusLine : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(r, int(alignment()),
                   fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// Draws the items of a list as its own delegate does, and on the right of each item marked
// present (frmMain::PresentRole) a small green disc, as the lamp's. Only the open list shows
// the mark: the edit field keeps its text and its width.
class PresentMark : public QAbstractItemDelegate {
  public:
    // Takes over `drawn`, the list's delegate until now.
    PresentMark(QAbstractItemDelegate* drawn, QObject* parent)
        : QAbstractItemDelegate(parent), drawn_(drawn) {
        drawn_->setParent(this);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        drawn_->paint(painter, option, index);
        if (!index.data(frmMain::PresentRole).toBool())
            return;
        const int d = size(option);
        const QRectF disc(option.rect.right() - margin(option) - d + 1,
                          option.rect.center().y() - d / 2.0 + 0.5, d, d);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0, 110, 0), 1));
        painter->setBrush(QColor(0, 190, 0));
        painter->drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize hint = drawn_->sizeHint(option, index);
        hint.rwidth() += size(option) + margin(option);
        return hint;
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        return drawn_->editorEvent(event, model, option, index);
    }
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        return drawn_->helpEvent(event, view, option, index);
    }

  private:
    static int size(const QStyleOptionViewItem& option) {
        return qMax(5, option.fontMetrics.height() / 2);
    }
    static int margin(const QStyleOptionViewItem& option) {
        return qMax(3, option.fontMetrics.height() / 4);
    }
    QAbstractItemDelegate* drawn_;
};

// How long the window's repaint may wait for the reply to the request just written: about
// one frame of a screen. A reply that comes sooner is taken in without painting before it,
// and the request's changes and the reply's are painted together.
constexpr std::chrono::milliseconds kPaintHold{16};

const QColor Grey(224, 224, 224);
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

// clang-format off

// Line segments, from one end to the other, in twips of their container.
struct Line {
    const char* name;
    const char* parent;
    int x1, y1, x2, y2;
};

const Line Lines[] = {
    {"Line2", "PictureShow", 240, 1920, 5400, 1920}, // separator below the pH row
    {"Line1", "Frame6", 2160, 240, 2040, 480},       // the stroke of "events / polls"
};

// The status lamp, in the order of Lamp. All three lie at 360, 0 in Picture2.
struct LampImage {
    const char* name;
    const char* picture;
    int w, h;
};

const LampImage LampImages[] = {
    {"imgNotConnected", ":/phcom/images/lamp_red.png", 225, 240},
    {"ImgYellow", ":/phcom/images/lamp_yellow.png", 240, 240},
    {"imgConnected", ":/phcom/images/lamp_green.png", 240, 240},
};
// clang-format on

const char LampToolTip[] = QT_TRANSLATE_NOOP("Layout", "数据采集通讯状态指示");

// The lamp's state, as the status lamp's accessible name carries it: the image in front, and
// what it means.
QString lampState(const QWidget* image) {
    return QCoreApplication::translate("Access", "%1（%2）")
        .arg(image->accessibleName(), image->accessibleDescription());
}

QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The window's caption, in the language in use, with the network gateway the window works
// over, if any.
QString caption(const QString& network) {
    const QString title = msg::appTitle() + QStringLiteral(" — Modbus RTU");
    return network.isEmpty() ? title : title + frmMain::tr(" — 网络连接 %1").arg(network);
}

QFont fontOf(Face face, const QFont& windowFont) {
    switch (face) {
    case Face::Default:
        break;
    case Face::Song36:
        return fonts::face(str(fonts::Song), 36, QFont::Normal);
    case Face::Perpetua18Light:
        return fonts::face(str(fonts::PerpetuaTitling), 18, QFont::Light);
    case Face::Arial18:
        return fonts::face(str(fonts::Arial), 18, QFont::Normal);
    case Face::Bodoni18Bold:
        return fonts::face(str(fonts::Bodoni), 18, QFont::Bold);
    case Face::Song14Bold:
        return fonts::face(str(fonts::Song), 14.25, QFont::Bold);
    }
    return windowFont;
}

// Where a container's client area begins: inside the border of a picture panel; at the top
// left corner of a frame (its caption lies within the client area) or of the window.
QPoint clientOrigin(QWidget* container) {
    auto* panel = qobject_cast<QFrame*>(container);
    return panel ? panel->contentsRect().topLeft() : QPoint();
}

void setColor(QWidget* w, QPalette::ColorRole role, const QColor& color) {
    QPalette pal = w->palette();
    pal.setColor(role, color);
    w->setPalette(pal);
}

// A multi-line box; the reply dump, whose text changes with every reply, is one. Its text
// is replaced in place in the document, in one edit block (so that no cursor is laid out on
// the way): about half the work of QPlainTextEdit::setPlainText, which builds the document
// anew and scrolls the cursor into view. What the box shows afterwards is the same: the
// text from its top, the cursor at its start, no undo history.
class TextArea : public QPlainTextEdit {
  public:
    using QPlainTextEdit::QPlainTextEdit;

    void replace(const QString& text) {
        QTextDocument* doc = document();
        const bool undo = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        QTextCursor all(doc);
        all.beginEditBlock();
        all.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        all.insertText(text);
        all.endEditBlock();
        doc->setUndoRedoEnabled(undo);
        // The text inserted where the box's own cursor stood pushed it to the end. Putting
        // it back costs a scroll into view, nearly as much as the edit: a box without the
        // focus shows no cursor, so that waits until the box takes the focus.
        if (hasFocus())
            cursorToStart();
        else
            cursorAway_ = true;
        if (verticalScrollBar()->value() != 0)
            verticalScrollBar()->setValue(0);
    }

  protected:
    void focusInEvent(QFocusEvent* event) override {
        if (cursorAway_)
            cursorToStart();
        QPlainTextEdit::focusInEvent(event);
    }

  private:
    void cursorToStart() {
        cursorAway_ = false;
        const QTextCursor shown = textCursor();
        if (shown.position() != 0 || shown.hasSelection())
            setTextCursor(QTextCursor(document()));
    }

    bool cursorAway_ = false; // the text was replaced while the box had no focus
};

// A ring around the control that has the keyboard focus, drawn over the window: the
// style's own focus mark on a button is faint. It takes no clicks and no focus, and moves
// only when the focus does.
class FocusRing : public QWidget {
  public:
    explicit FocusRing(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { follow(now); });
    }

  private:
    static constexpr int kGap = 2;

    void follow(QWidget* focused) {
        QWidget* window = parentWidget();
        // The edit field of a drop-down list stands for the list.
        while (focused && focused->parentWidget() && !focused->objectName().size())
            focused = focused->parentWidget();
        if (!focused || focused == window || focused->window() != window) {
            hide();
            return;
        }
        const QRect r(focused->mapTo(window, QPoint(0, 0)), focused->size());
        setGeometry(r.adjusted(-kGap - 1, -kGap - 1, kGap + 1, kGap + 1));
        raise();
        show();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 90, 220), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
};

// A control of the layout table, made in `container` with its caption `text`, as its kind
// and flags say.
QWidget* makeControl(const Control& c, const QString& text, QWidget* container) {
    switch (c.kind) {
    case Kind::Frame: {
        auto* box = new FrameBox(text, container);
        box->setAutoFillBackground(true);
        return box;
    }
    case Kind::Panel: {
        auto* panel = new QFrame(container);
        if (c.flags & Border) {
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            panel->setLineWidth(2);
        }
        panel->setAutoFillBackground(true);
        return panel;
    }
    case Kind::Label: {
        auto* label = new QLabel(text, container);
        label->setAutoFillBackground(!(c.flags & Transparent));
        label->setAlignment(((c.flags & Centred) ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignTop);
        if (c.flags & RedText)
            setColor(label, QPalette::WindowText, Red);
        return label;
    }
    case Kind::TextBox: {
        auto* edit = new QLineEdit(text, container);
        edit->setAlignment(((c.flags & Centred) ? Qt::AlignHCenter : Qt::AlignLeft) |
                           Qt::AlignVCenter);
        // Opaque, its corners filled with the grey behind them: a box whose value
        // changes is repainted alone, not with the panel and the labels around it.
        edit->setBackgroundRole(QPalette::Window);
        edit->setAutoFillBackground(true);
        edit->setStyle(new PanelCache(edit));
        return edit;
    }
    case Kind::MultiLine: {
        auto* edit = new TextArea(text, container);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setTabChangesFocus(true); // Tab moves on, as from every other box
        return edit;
    }
    case Kind::Button:
        return new QPushButton(text, container);
    case Kind::Combo: {
        auto* combo = new DropDown(container);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setEditText(text);
        return combo;
    }
    }
    return nullptr;
}

} // namespace

frmMain::frmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    initResources();
    static const bool listsAccessible = (QAccessible::installFactory(listAccessible), true);
    Q_UNUSED(listsAccessible);
    setObjectName(QStringLiteral("frmMain"));
    if (QScreen* s = screen())
        dpi_ = s->logicalDotsPerInch();

    setWindowTitle(caption({}));
    // The window shows the program's icon; set here only where the program has none (a test),
    // as decoding the picture again costs start-up about a millisecond.
    if (QGuiApplication::windowIcon().isNull())
        setWindowIcon(QIcon(QStringLiteral(":/phcom/images/phcom.png")));

    QFont font(fonts::defaultFamily());
    font.setPointSize(9);
    setFont(font);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Grey);
    pal.setColor(QPalette::WindowText, Black);
    pal.setColor(QPalette::Text, Black);
    setPalette(pal);
    setAutoFillBackground(true);

    buildControls();
    buildFooter();

    comm_ = std::make_unique<MSComm>(this);
    comm_->setObjectName(ctl::MSComm1);
    connect(comm_.get(), &MSComm::networkChanged, this,
            [this] { setWindowTitle(caption(comm_->network())); });
    logic_ = std::make_unique<FormLogic>(state_, *this, *comm_);
    connectHandlers();
    paintRelease_.setSingleShot(true);
    connect(&paintRelease_, &QTimer::timeout, this, &frmMain::releasePaint);
    connect(&logic_->cycle(), &Cycle::judged, this, &frmMain::releasePaint);

    // The client area of the layout, centred on the screen, is also the smallest the window
    // can be made; it can be made larger, and nothing reacts to that.
    setMinimumSize(px(12510), px(9795));
    resize(minimumSize());
    if (QScreen* s = screen())
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry())
                 .topLeft());
}

frmMain::~frmMain() = default;

int frmMain::px(int twips) const {
    return qRound(twips * dpi_ / 1440.0);
}

void frmMain::place(QWidget* w, QWidget* container, int x, int y, int width, int height) const {
    const QPoint origin = clientOrigin(container);
    w->setGeometry(origin.x() + px(x), origin.y() + px(y), px(width), px(height));
}

void frmMain::buildControls() {
    controls_.insert(objectName(), this);
    QList<QWidget*> windowed;
    for (const Control& c : ctl::layout()) {
        QWidget* container = controls_.value(str(c.parent));
        Q_ASSERT(container);
        // The table's texts are the Chinese sources of the translation (context "Layout").
        const QString text = QCoreApplication::translate("Layout", c.text);
        QWidget* w = makeControl(c, text, container);
        w->setObjectName(str(c.name));
        describe(w, text);
        if (w->objectName() == ctl::lblCounter || w->objectName() == ctl::lblErrCounter)
            counters_ << w;
        w->setFont(fontOf(c.face, font()));
        if (c.toolTip)
            w->setToolTip(QCoreApplication::translate("Layout", c.toolTip));
        if (c.flags & Hidden)
            w->setVisible(false);
        place(w, container, c.x, c.y, c.w, c.h);
        controls_.insert(w->objectName(), w);
        if (c.kind != Kind::Label)
            windowed << w;
    }
    for (QWidget* w : windowed)
        w->raise();

    buildLines();
    buildLamps();
    fillLists();
}

void frmMain::buildLines() {
    for (const Line& l : Lines) {
        QWidget* container = controls_.value(str(l.parent));
        const QPoint origin = clientOrigin(container);
        auto* line = new LineShape(
            QLine(origin + QPoint(px(l.x1), px(l.y1)), origin + QPoint(px(l.x2), px(l.y2))),
            container);
        line->setObjectName(str(l.name));
        controls_.insert(line->objectName(), line);
    }
}

void frmMain::buildLamps() {
    QWidget* picture2 = controls_.value(ctl::Picture2);
    for (int i = 0; i < 3; ++i) {
        const LampImage& img = LampImages[i];
        auto* label = new QLabel(picture2);
        label->setObjectName(str(img.name));
        label->setPixmap(QPixmap(str(img.picture)));
        label->setScaledContents(true);
        label->setToolTip(QCoreApplication::translate("Layout", LampToolTip));
        describe(label, QString());
        place(label, picture2, 360, 0, img.w, img.h);
        controls_.insert(label->objectName(), label);
        lamps_[i] = label;
    }
    bringToFront(Lamp::Red);
}

void frmMain::fillLists() {
    // The lists start with their items, the edit text of the table and no selection.
    auto fill = [this](const QString& name, const QStringList& items) {
        auto* combo = static_cast<QComboBox*>(controls_.value(name));
        const QString editText = combo->currentText();
        combo->addItems(items);
        combo->setCurrentIndex(-1);
        combo->setEditText(editText);
    };
    fill(ctl::Combo1, ctl::portItems());
    fill(ctl::Combo2, ctl::rateItems());
    // The open port list marks the ports whose device is present.
    QAbstractItemView* portItems = static_cast<QComboBox*>(controls_.value(ctl::Combo1))->view();
    portItems->setItemDelegate(new PresentMark(portItems->itemDelegate(), portItems));
}

// The footer row holds the caption Label4 on its left; the status line and the tools button
// take the free part on its right, above Label4's empty background.
void frmMain::buildFooter() {
    auto* status = new StatusLine(this);
    status->setObjectName(ctl::lblStatus);
    status->setGeometry(px(4920), px(9480), px(kStatusWidth), px(255));
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status->setTextFormat(Qt::PlainText);
    // Opaque over the empty end of Label4, so that a new status does not repaint Label4.
    status->setAutoFillBackground(true);
    controls_.insert(status->objectName(), status);

    auto* tools = new QToolButton(this);
    tools->setObjectName(ctl::cmdTools);
    tools->setText(tr("工具"));
    tools->setToolTip(tr("流量记录、统计与更多工具"));
    tools->setPopupMode(QToolButton::InstantPopup);
    tools->setAutoRaise(true);
    tools->setGeometry(px(11280), px(9450), px(1200), px(315));
    toolsMenu_ = new QMenu(tools);
    tools->setMenu(toolsMenu_);
    controls_.insert(tools->objectName(), tools);
    describe(status, QString());
    describe(tools, tools->text());

    // Tab walks the controls in the order of the work, whatever their place in the table;
    // a control out of sight takes no focus.
    tools->setFocusPolicy(Qt::StrongFocus);
    QWidget* previous = nullptr;
    for (const char* name : ctl::tabOrder()) {
        QWidget* w = controls_.value(str(name));
        Q_ASSERT(w);
        if (previous)
            setTabOrder(previous, w);
        previous = w;
    }
    controls_.value(ctl::txtValue(3))->setFocusPolicy(Qt::NoFocus);
    new FocusRing(this);
}

void frmMain::connectHandlers() {
    auto button = [this](const QString& name) {
        return static_cast<QPushButton*>(controls_.value(name));
    };
    FormLogic& logic = *logic_;
    PortSetup& ports = logic.ports();
    // Only an item chosen by the operator, never a selection made in code nor typed text.
    auto* portList = static_cast<DropDown*>(controls_.value(ctl::Combo1));
    portList->chosen = [&ports](int) { ports.Combo1_Click(); };
    // The marks and tooltips show the devices as they are when the list opens (and follow
    // them while it is open, PortSetup::watchPorts).
    portList->beforePopup = [&ports] { ports.refreshPortList(); };
    connect(button(ctl::cmdCom), &QPushButton::clicked, &logic, [&ports] { ports.cmdCom_Click(); });

    Measurement& measurement = logic.measurement();
    connect(button(ctl::comDoOnce), &QPushButton::clicked, &logic,
            [&measurement] { measurement.comDoOnce_Click(); });
    Polling& polling = logic.polling();
    connect(button(ctl::cmdOneM), &QPushButton::clicked, &logic,
            [&polling] { polling.cmdOneM_Click(); });
    connect(button(ctl::cmdStopOnce), &QPushButton::clicked, &logic,
            [&polling] { polling.cmdStopOnce_Click(); });

    Parameters& parameters = logic.parameters();
    for (int i = 0; i < 3; ++i) {
        connect(button(ctl::cmdREAD(i)), &QPushButton::clicked, &logic,
                [&parameters, i] { parameters.cmdREAD_Click(i); });
        connect(button(ctl::cmdSet(i)), &QPushButton::clicked, &logic,
                [&parameters, i] { parameters.cmdSet_Click(i); });
    }

    DeviceAddress& address = logic.address();
    connect(button(ctl::cmdReadAdd), &QPushButton::clicked, &logic,
            [&address] { address.cmdReadAdd_Click(); });
    connect(button(ctl::cmdChangeID), &QPushButton::clicked, &logic,
            [&address] { address.cmdChangeID_Click(); });

    installTools();
}

// The further windows, each behind an entry of the tools menu. Each window's own file
// installs its entries (and anything it shows in the main window) here.
void frmMain::installTools() {
    QAction* traffic = toolsMenu_->addAction(tr("通讯记录与统计..."));
    traffic->setObjectName(QStringLiteral("actTraffic"));
    connect(traffic, &QAction::triggered, this, [this] {
        TrafficWindow& w = trafficWindow();
        w.show();
        w.raise();
        w.activateWindow();
    });
    QAction* finder = toolsMenu_->addAction(tr("查找传感器..."));
    finder->setObjectName(QStringLiteral("actFinder"));
    connect(finder, &QAction::triggered, this, [this] {
        auto* dialog = findChild<FinderDialog*>();
        if (!dialog)
            dialog = new FinderDialog(*this);
        dialog->show();
        dialog->raise();
    });
    QAction* network = toolsMenu_->addAction(tr("网络连接..."));
    network->setObjectName(QStringLiteral("actNetwork"));
    connect(network, &QAction::triggered, this, [this] {
        auto* dialog = findChild<NetworkDialog*>();
        if (!dialog)
            dialog = new NetworkDialog(*this);
        dialog->show();
        dialog->raise();
    });
    installLineSettings(*this);
    installTrend(*this);
    installCommissioning(*this);
    installMqtt(*this);
    installRecords(*this);
    language::addMenu(toolsMenu_);
}

TrafficWindow& frmMain::trafficWindow() {
    if (!traffic_)
        traffic_ = new TrafficWindow(logic_->cycle(), this);
    return *traffic_;
}

void frmMain::load() {
    if (loaded_)
        return;
    loaded_ = true;
    logic_->ports().Form_Load();
}

// The language switch (language.h) sets the texts of the controls again; the composed ones,
// the caption and the port list's tooltips, are set here.
void frmMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(caption(comm_->network()));
        logic_->ports().refreshPortList();
        showStatus(); // built again in the new language
        for (QWidget* counter : counters_)
            describe(counter, text(counter->objectName()));
        describe(controls_.value(ctl::lblStatus), text(ctl::lblStatus));
        describe(controls_.value(ctl::Picture2), lampState(lamps_[int(lamp())]));
    }
    QWidget::changeEvent(event);
}

// While a request waits for its reply, the window's repaint waits too, a frame at most, so
// that painting does not hold up taking the reply.
bool frmMain::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        if (logic_->cycle().awaiting() &&
            (!paintHeld_.isValid() || paintHeld_.elapsed() < kPaintHold.count())) {
            if (!paintHeld_.isValid()) {
                paintHeld_.start();
                paintRelease_.start(kPaintHold);
            }
            return true;
        }
        paintHeld_.invalidate();
        paintRelease_.stop();
    }
    return QWidget::event(event);
}

// The reply was judged, or the wait is over: paint what is held back.
void frmMain::releasePaint() {
    if (paintHeld_.isValid())
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

// What a screen reader says of a control, in the language in use: its name (the caption
// when the access table names none; for a control that shows a value, its name and the value
// `caption`) and its purpose. The language switch sets both again. A name that changes is
// announced (QWidget sends the accessible event NameChanged).
void frmMain::describe(QWidget* w, const QString& caption) {
    const ctl::Access* a = ctl::accessOf(w->objectName());
    Q_ASSERT(a);
    if (!a)
        return;
    const QString name = a->value  ? ctl::valueName(*a, caption)
                         : a->name ? QCoreApplication::translate("Access", a->name)
                                   : caption;
    if (w->accessibleName() != name)
        w->setAccessibleName(name);
    const QString description = QCoreApplication::translate("Access", a->description);
    if (w->accessibleDescription() != description)
        w->setAccessibleDescription(description);
}

QWidget* frmMain::control(const QString& name) const {
    QWidget* w = controls_.value(name);
    if (!w)
        qWarning("frmMain: no control named %s", qPrintable(name));
    return w;
}

Lamp frmMain::lamp() const {
    const QObjectList& stack = lamps_[0]->parentWidget()->children();
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        for (int i = 0; i < 3; ++i) {
            if (*it == lamps_[i])
                return Lamp(i);
        }
    }
    return Lamp::Red;
}

void frmMain::bringToFront(Lamp lamp) {
    // Exactly one image is seen: the one in front. The red picture is smaller and partly
    // transparent, so the ones behind it are hidden rather than left to show through.
    QLabel* front = lamps_[int(lamp)];
    if (this->lamp() == lamp && front->isVisibleTo(front->parentWidget()))
        return; // already in front: nothing to redraw, as on every reply while polling
    front->raise();
    for (QLabel* img : lamps_)
        img->setVisible(img == front);
    describe(controls_.value(ctl::Picture2), lampState(front));
}

QString frmMain::text(const QString& name) const {
    QWidget* w = control(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
        return edit->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->text();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title();
    return QString();
}

void frmMain::setText(const QString& name, const QString& text) {
    // A box that already shows the text is left alone: the same echo line comes with every
    // poll, and rebuilding a text box's contents costs a relayout and a repaint.
    QWidget* w = control(name);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        if (edit->document()->isEmpty() ? !text.isEmpty() : edit->toPlainText() != text) {
            if (auto* area = dynamic_cast<TextArea*>(edit))
                area->replace(text);
            else
                edit->setPlainText(text);
        }
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        if (counters_.contains(label))
            describe(label, text);
    } else if (auto* button = qobject_cast<QPushButton*>(w))
        button->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
        combo->setEditText(text);
    else if (auto* box = qobject_cast<QGroupBox*>(w))
        box->setTitle(text);
}

void frmMain::setForeColor(const QString& name, quint32 rgb) {
    QWidget* w = control(name);
    if (!w)
        return;
    const QColor color = QColor::fromRgb(QRgb(rgb));
    const bool textBox = qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
    const QPalette::ColorRole role = textBox ? QPalette::Text : QPalette::WindowText;
    if (w->palette().color(role) != color) // every reply sets the same black again
        setColor(w, role, color);
}

void frmMain::setMessageSink(MessageSink sink, QuestionAnswer answer) {
    sink_ = std::move(sink);
    answer_ = std::move(answer);
}

bool frmMain::questionBox(const QString& text, const QString& title) {
    ++openBoxes_;
    bool yes = false;
    if (sink_) {
        sink_(text, title, MsgIcon::Question);
        yes = answer_ && answer_(text);
    } else {
        yes = QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    }
    --openBoxes_;
    return yes;
}

void frmMain::setStatus(const StatusText& text, Tone tone) {
    statusText_ = text;
    statusTone_ = tone;
    showStatus();
}

void frmMain::showStatus() {
    const QString text = statusText_ ? statusText_() : QString();
    const Tone tone = statusTone_;
    auto* status = static_cast<QLabel*>(control(ctl::lblStatus));
    const QColor color = tone == Tone::Bad ? Red : tone == Tone::Good ? QColor(0, 128, 0) : Black;
    if (status->palette().color(QPalette::WindowText) != color)
        setColor(status, QPalette::WindowText, color);
    if (status->text() != text) {
        status->setText(text);
        status->setToolTip(text);
        describe(status, text);
    }
}

void frmMain::setStatusEnd(int x) {
    QWidget* status = control(ctl::lblStatus);
    const int full = px(kStatusWidth);
    const int width = x > status->x() ? std::min(x - status->x(), full) : full;
    if (width != status->width())
        status->resize(width, status->height());
}

void frmMain::setToolTip(const QString& name, const QString& tip) {
    if (QWidget* w = control(name); w && w->toolTip() != tip)
        w->setToolTip(tip);
}

void frmMain::messageBox(const QString& text, const QString& title, MsgIcon icon) {
    ++openBoxes_;
    if (sink_) {
        sink_(text, title, icon);
    } else {
        QMessageBox box(icon == MsgIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                        title, text, QMessageBox::Ok, this);
        box.exec();
    }
    --openBoxes_;
}

bool frmMain::messageBoxOpen() const {
    return openBoxes_ > 0;
}

void frmMain::showMeasurementPanel() {
    if (QWidget* panel = control(ctl::PictureShow))
        panel->show();
}

int frmMain::listIndex(const QString& list) const {
    auto* combo = qobject_cast<QComboBox*>(control(list));
    return combo ? combo->currentIndex() : -1;
}

void frmMain::setListIndex(const QString& list, int index) {
    // A selection made in code raises no handler: the handlers follow `activated`, which
    // QComboBox emits only for the operator's choice. The blocker keeps any future
    // listener of the index signals quiet as well.
    if (auto* combo = qobject_cast<QComboBox*>(control(list))) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
}

int frmMain::listCount(const QString& list) const {
    auto* combo = qobject_cast<QComboBox*>(control(list));
    return combo ? combo->count() : 0;
}

QString frmMain::listItem(const QString& list, int index) const {
    auto* combo = qobject_cast<QComboBox*>(control(list));
    return combo ? combo->itemText(index) : QString();
}

void frmMain::setListItemToolTip(const QString& list, int index, const QString& tip) {
    if (auto* combo = qobject_cast<QComboBox*>(control(list));
        combo && index >= 0 && index < combo->count())
        combo->setItemData(index, tip, Qt::ToolTipRole);
}

void frmMain::setListItemPresent(const QString& list, int index, bool present) {
    if (auto* combo = qobject_cast<QComboBox*>(control(list));
        combo && index >= 0 && index < combo->count() &&
        combo->itemData(index, PresentRole).toBool() != present)
        combo->setItemData(index, present, PresentRole);
}

} // namespace phcom

#include "frmmain.moc"
