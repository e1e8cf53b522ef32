#include "frmmain.h"

#include "fonts.h"
#include "framebox.h"
#include "lineshape.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>

// Resources of the static library are linked in only when something refers to them.
static void initResources() {
    Q_INIT_RESOURCE(phcom_ui);
}

namespace phcom {

namespace {

// A drop-down list that says when its list is about to open.
class DropDown : public QComboBox {
  public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup)
            beforePopup();
        QComboBox::showPopup();
    }
};

const QColor Grey(224, 224, 224);
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);

enum class Kind { Frame, Panel, Label, TextBox, MultiLine, Button, Combo };

enum Flag : unsigned {
    Centred = 1,     // text centred horizontally
    Hidden = 2,      // never shown
    RedText = 4,     // red foreground
    Transparent = 8, // label without a background of its own
    Border = 16,     // picture panel with a sunken border
};

enum class Face { Default, Song36, Perpetua18Light, Arial18, Bodoni18Bold, Song14Bold };

// One control: its container, initial text, position and size in twips (relative to the
// client area of the container), and its look. Containers come before what they hold.
// Windowed controls (everything but labels) are stacked above the labels of their
// container, in the order of this table; so Frame12 lies above Frame11.
struct Control {
    const char* name;
    Kind kind;
    const char* parent;
    const char* text;
    int x, y, w, h;
    unsigned flags = 0;
    Face face = Face::Default;
    const char* toolTip = nullptr;
};

// clang-format off
const Control Controls[] = {
    {"Frame10", Kind::Frame, "frmMain", "MODBUS设置", 120, 120, 6015, 735},
    {"Frame5", Kind::Frame, "frmMain", "串口设置", 6360, 120, 5835, 900},
    {"Frame2", Kind::Frame, "frmMain", "观察窗", 120, 1080, 6135, 4935},
    {"Frame6", Kind::Frame, "frmMain", "运行状态指示", 6360, 1080, 5895, 615},
    {"Frame7", Kind::Frame, "frmMain", "参数", 6360, 1680, 5895, 3255},
    {"Frame11", Kind::Frame, "frmMain", "数据查询操作", 120, 6360, 12135, 1215},
    {"Frame12", Kind::Frame, "frmMain", "设备地址修改操作", 6360, 5040, 5895, 1455},
    {"Frame1", Kind::Frame, "frmMain", "二次开发命令观察窗口", 120, 7680, 12135, 1695},
    {"Label4", Kind::Label, "frmMain", "phcom · pH 传感器 Modbus RTU 调试工具 · 开源项目",
     120, 9480, 12375, 255},

    {"Label8(0)", Kind::Label, "Frame10", "设备地址", 120, 360, 855, 255},
    {"txtStationID", Kind::TextBox, "Frame10", "2", 840, 360, 495, 270, Centred},
    {"Label8(3)", Kind::Label, "Frame10", "功 能 码", 1560, 360, 855, 255},
    {"txtFunID", Kind::TextBox, "Frame10", "3", 2280, 360, 495, 270, Centred},
    {"Label8(1)", Kind::Label, "Frame10", "超始地址", 2880, 360, 855, 255},
    {"txtStartID", Kind::TextBox, "Frame10", "0", 3600, 360, 495, 270, Centred},
    {"Label8(2)", Kind::Label, "Frame10", "数据长度", 4320, 360, 735, 255},
    {"txtDataLength", Kind::TextBox, "Frame10", "3", 5040, 360, 495, 270, Centred},

    {"Label3", Kind::Label, "Frame5", "串口号", 120, 240, 615, 255},
    {"Combo1", Kind::Combo, "Frame5", "COM4", 720, 240, 1095, 300},
    {"Label5(2)", Kind::Label, "Frame5", "波特率", 2040, 240, 615, 255},
    {"Combo2", Kind::Combo, "Frame5", "19200", 2640, 240, 1095, 300},
    {"cmdCom", Kind::Button, "Frame5", "保存设置", 4080, 240, 1095, 495},

    {"PictureShow", Kind::Panel, "Frame2", "", 240, 240, 5775, 4575, Border},
    {"lblDanWei(2)", Kind::Label, "PictureShow", "酸碱度", 360, 480, 1215, 495,
     Transparent, Face::Perpetua18Light},
    {"txtValue(0)", Kind::TextBox, "PictureShow", "0", 1680, 240, 2895, 780, Centred,
     Face::Song36},
    {"lblDanWei(0)", Kind::Label, "PictureShow", "PH", 4680, 600, 735, 495,
     Transparent | RedText, Face::Arial18},
    {"lblDanWei(1)", Kind::Label, "PictureShow", "电  压", 360, 2640, 1095, 495,
     Transparent, Face::Perpetua18Light},
    {"txtValue(1)", Kind::TextBox, "PictureShow", "0", 1680, 2400, 2895, 780, Centred,
     Face::Song36},
    {"lblDanWei(10)", Kind::Label, "PictureShow", "mV", 4680, 2640, 735, 495,
     Transparent | RedText, Face::Bodoni18Bold},
    {"lblDanWei(5)", Kind::Label, "PictureShow", "AD 值", 360, 3720, 1335, 615,
     Transparent, Face::Perpetua18Light},
    {"txtValue(2)", Kind::TextBox, "PictureShow", "0", 1680, 3600, 2895, 780, Centred,
     Face::Song36},
    // Below and beside the panel's visible area: addressable, clipped away.
    {"txtValue(3)", Kind::TextBox, "PictureShow", "0", 3120, 6960, 2895, 780, Centred,
     Face::Song36},
    {"lblDanWei(7)", Kind::Label, "PictureShow", "气     压", 360, 7080, 2535, 735,
     Transparent, Face::Perpetua18Light},
    {"lblDanWei(4)", Kind::Label, "PictureShow", "", 6240, 6000, 495, 495,
     Transparent | RedText, Face::Perpetua18Light},

    {"Picture2", Kind::Panel, "Frame6", "", 120, 240, 900, 255},
    {"lblErrCounter", Kind::Label, "Frame6", "0", 1200, 240, 855, 255, Centred,
     Face::Default, "误码率"},
    {"lblCounter", Kind::Label, "Frame6", "0", 2280, 240, 735, 255, Centred,
     Face::Default, "测试统计"},

    {"lblsetValue(0)", Kind::Label, "Frame7", "量程缩放系数", 240, 360, 1695, 255},
    {"txtsetValue(0)", Kind::TextBox, "Frame7", "1.0000", 2040, 360, 975, 270, Centred},
    {"cmdREAD(0)", Kind::Button, "Frame7", "读出", 3120, 240, 1215, 495},
    {"cmdSet(0)", Kind::Button, "Frame7", "写入", 4440, 240, 1215, 495},
    {"Label2(1)", Kind::Label, "Frame7", "值范围为：0.2000-5.0000", 240, 720, 2175, 255,
     RedText},
    {"lblsetValue(1)", Kind::Label, "Frame7", "中性偏移量", 240, 1080, 1575, 255},
    {"txtsetValue(1)", Kind::TextBox, "Frame7", "0.00", 2040, 1080, 975, 270, Centred},
    {"cmdREAD(1)", Kind::Button, "Frame7", "读出", 3120, 1080, 1215, 495},
    {"cmdSet(1)", Kind::Button, "Frame7", "设置", 4440, 1080, 1215, 495},
    {"Label2(3)", Kind::Label, "Frame7", "值范围为：0-250，默认为0", 240, 1440, 2535, 255,
     RedText},
    {"lblsetValue(2)", Kind::Label, "Frame7", "碱性量程缩放系数", 240, 1920, 1575, 255,
     Hidden},
    {"txtsetValue(2)", Kind::TextBox, "Frame7", "1", 2040, 1920, 975, 270,
     Centred | Hidden},
    {"cmdREAD(2)", Kind::Button, "Frame7", "读出", 3120, 1800, 1215, 495, Hidden},
    {"cmdSet(2)", Kind::Button, "Frame7", "设置", 4440, 1800, 1215, 495, Hidden},
    {"Label2(6)", Kind::Label, "Frame7", "值范围为：1,2,4,8,默认值为1，量程=20万/放大倍数",
     240, 2400, 5295, 255, RedText | Hidden},

    {"Label8(4)", Kind::Label, "Frame11", "定时时长(ms)", 960, 480, 1215, 255},
    {"txtTimerSet", Kind::TextBox, "Frame11", "1000", 2400, 480, 615, 270},
    {"comDoOnce", Kind::Button, "Frame11", "单次", 4320, 360, 1680, 600, 0, Face::Song14Bold},
    {"cmdOneM", Kind::Button, "Frame11", "循环", 6960, 360, 1920, 600, 0, Face::Song14Bold},
    {"cmdStopOnce", Kind::Button, "Frame11", "停止", 9840, 360, 1800, 600, 0,
     Face::Song14Bold},

    {"Label2(7)", Kind::Label, "Frame12", "将地址     ", 360, 480, 1575, 255},
    {"txtSetID(0)", Kind::TextBox, "Frame12", "1", 960, 480, 435, 270},
    {"txtSetID(1)", Kind::TextBox, "Frame12", "1", 2280, 480, 555, 270},
    {"cmdChangeID", Kind::Button, "Frame12", "执行", 4080, 240, 1215, 495},
    {"cmdReadAdd", Kind::Button, "Frame12", "读地址", 4080, 840, 1215, 495},
    {"Label2(13)", Kind::Label, "Frame12", "地址值范围为：1-250", 360, 960, 3615, 255, RedText},

    {"Label1", Kind::Label, "Frame1", "发送命令:", 120, 240, 855, 255},
    {"txtCommand", Kind::TextBox, "Frame1", "", 960, 240, 4575, 315},
    {"Label7", Kind::Label, "Frame1", "接收命令:", 120, 600, 855, 255},
    {"txtState", Kind::MultiLine, "Frame1", "", 960, 600, 10935, 855},
};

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

const char LampToolTip[] = "数据采集通讯状态指示";

QString str(const char* utf8) {
    return QString::fromUtf8(utf8);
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

} // namespace

frmMain::frmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    initResources();
    setObjectName(QStringLiteral("frmMain"));
    if (QScreen* s = screen())
        dpi_ = s->logicalDotsPerInch();

    setWindowTitle(appTitle() + QStringLiteral(" — Modbus RTU"));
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

    comm_ = std::make_unique<MSComm>(this);
    comm_->setObjectName(QStringLiteral("MSComm1"));
    logic_ = std::make_unique<FormLogic>(state_, *this, *comm_);
    connectHandlers();

    // Client area of fixed size, centred on the screen; nothing reacts to resizing.
    setFixedSize(px(12510), px(9795));
    if (QScreen* s = screen())
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), s->availableGeometry())
                 .topLeft());
}

frmMain::~frmMain() = default;

int frmMain::px(int twips) const {
    return qRound(twips * dpi_ / 1440.0);
}

void frmMain::buildControls() {
    controls_.insert(objectName(), this);
    auto place = [this](QWidget* w, QWidget* container, int x, int y, int width, int height) {
        const QPoint origin = clientOrigin(container);
        w->setGeometry(origin.x() + px(x), origin.y() + px(y), px(width), px(height));
    };

    QList<QWidget*> windowed;
    for (const Control& c : Controls) {
        QWidget* container = controls_.value(str(c.parent));
        Q_ASSERT(container);
        const QString text = str(c.text);
        QWidget* w = nullptr;
        switch (c.kind) {
        case Kind::Frame: {
            auto* box = new FrameBox(text, container);
            box->setAutoFillBackground(true);
            w = box;
            break;
        }
        case Kind::Panel: {
            auto* panel = new QFrame(container);
            if (c.flags & Border) {
                panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
                panel->setLineWidth(2);
            }
            panel->setAutoFillBackground(true);
            w = panel;
            break;
        }
        case Kind::Label: {
            auto* label = new QLabel(text, container);
            label->setAutoFillBackground(!(c.flags & Transparent));
            label->setAlignment(((c.flags & Centred) ? Qt::AlignHCenter : Qt::AlignLeft) |
                                Qt::AlignTop);
            if (c.flags & RedText)
                setColor(label, QPalette::WindowText, Red);
            w = label;
            break;
        }
        case Kind::TextBox: {
            auto* edit = new QLineEdit(text, container);
            edit->setAlignment(((c.flags & Centred) ? Qt::AlignHCenter : Qt::AlignLeft) |
                               Qt::AlignVCenter);
            w = edit;
            break;
        }
        case Kind::MultiLine: {
            auto* edit = new QPlainTextEdit(text, container);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            w = edit;
            break;
        }
        case Kind::Button:
            w = new QPushButton(text, container);
            break;
        case Kind::Combo: {
            auto* combo = new DropDown(container);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setEditText(text);
            w = combo;
            break;
        }
        }
        w->setObjectName(str(c.name));
        w->setFont(fontOf(c.face, font()));
        if (c.toolTip)
            w->setToolTip(str(c.toolTip));
        if (c.flags & Hidden)
            w->setVisible(false);
        place(w, container, c.x, c.y, c.w, c.h);
        controls_.insert(w->objectName(), w);
        if (c.kind != Kind::Label)
            windowed << w;
    }
    for (QWidget* w : windowed)
        w->raise();

    for (const Line& l : Lines) {
        QWidget* container = controls_.value(str(l.parent));
        const QPoint origin = clientOrigin(container);
        auto* line = new LineShape(
            QLine(origin + QPoint(px(l.x1), px(l.y1)), origin + QPoint(px(l.x2), px(l.y2))),
            container);
        line->setObjectName(str(l.name));
        controls_.insert(line->objectName(), line);
    }

    QWidget* picture2 = controls_.value(QStringLiteral("Picture2"));
    for (int i = 0; i < 3; ++i) {
        const LampImage& img = LampImages[i];
        auto* label = new QLabel(picture2);
        label->setObjectName(str(img.name));
        label->setPixmap(QPixmap(str(img.picture)));
        label->setScaledContents(true);
        label->setToolTip(str(LampToolTip));
        place(label, picture2, 360, 0, img.w, img.h);
        controls_.insert(label->objectName(), label);
        lamps_[i] = label;
    }
    bringToFront(Lamp::Red);

    // The lists start with their items, the edit text of the table and no selection.
    auto fill = [this](const char* name, const QStringList& items) {
        auto* combo = static_cast<QComboBox*>(controls_.value(str(name)));
        const QString editText = combo->currentText();
        combo->addItems(items);
        combo->setCurrentIndex(-1);
        combo->setEditText(editText);
    };
    QStringList ports;
    for (int i = 1; i <= 16; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    fill("Combo1", ports);
    fill("Combo2", {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
                    QStringLiteral("19200")});
}

void frmMain::connectHandlers() {
    auto button = [this](const QString& name) {
        return static_cast<QPushButton*>(controls_.value(name));
    };
    FormLogic* logic = logic_.get();
    // activated: only an item chosen by the operator, never a selection made in code.
    auto* ports = static_cast<DropDown*>(controls_.value(QStringLiteral("Combo1")));
    connect(ports, &QComboBox::activated, logic, [logic] { logic->Combo1_Click(); });
    // The tooltips name the device behind each port as it is when the list opens.
    ports->beforePopup = [logic] { logic->refreshPortToolTips(); };
    connect(button(QStringLiteral("cmdCom")), &QPushButton::clicked, logic,
            [logic] { logic->cmdCom_Click(); });
    connect(button(QStringLiteral("comDoOnce")), &QPushButton::clicked, logic,
            [logic] { logic->comDoOnce_Click(); });
    connect(button(QStringLiteral("cmdOneM")), &QPushButton::clicked, logic,
            [logic] { logic->cmdOneM_Click(); });
    connect(button(QStringLiteral("cmdStopOnce")), &QPushButton::clicked, logic,
            [logic] { logic->cmdStopOnce_Click(); });
    for (int i = 0; i < 3; ++i) {
        connect(button(QStringLiteral("cmdREAD(%1)").arg(i)), &QPushButton::clicked, logic,
                [logic, i] { logic->cmdREAD_Click(i); });
        connect(button(QStringLiteral("cmdSet(%1)").arg(i)), &QPushButton::clicked, logic,
                [logic, i] { logic->cmdSet_Click(i); });
    }
    connect(button(QStringLiteral("cmdReadAdd")), &QPushButton::clicked, logic,
            [logic] { logic->cmdReadAdd_Click(); });
    connect(button(QStringLiteral("cmdChangeID")), &QPushButton::clicked, logic,
            [logic] { logic->cmdChangeID_Click(); });
}

void frmMain::load() {
    if (loaded_)
        return;
    loaded_ = true;
    logic_->Form_Load();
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
        if (edit->document()->isEmpty() ? !text.isEmpty() : edit->toPlainText() != text)
            edit->setPlainText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QPushButton*>(w))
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

void frmMain::setMessageSink(MessageSink sink) {
    sink_ = std::move(sink);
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
    if (QWidget* panel = control(QStringLiteral("PictureShow")))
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

} // namespace phcom
