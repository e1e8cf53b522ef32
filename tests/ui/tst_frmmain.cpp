/*
 * Builds the real main window and checks it from outside: the layout against a table of twips, the
 * text, list and colour calls the logic uses, the lamp, message boxes, start-up, and what clicks
 * and keys lead to. Qt Test runs init() and cleanup() around every test function and every data
 * row, so a window's state never passes from one to the next. What does pass on is the settings
 * directory and the ports directory made in initTestCase(). A test that writes comm.set therefore
 * removes it again, and one that opens a linked port destroys the window before its line goes out
 * of scope.
 */
#include "rigs/portsdir.h"
#include "tests/support/mapview.h"
#include "tests/support/ptyline.h"
#include "tests/support/settingsdir.h"
#include "ui/frmmain.h"
#include "ui/language.h"
#include "ui/lineshape.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace phcom;

namespace {

const QColor Grey(224, 224, 224);
const QColor Red(255, 0, 0);
const QColor Black(0, 0, 0);
const QColor LampSquare(212, 208, 200);

// A twip is 1/1440 inch, so the result depends on the primary screen's logical resolution. At 96
// dots per inch 15 twips make a pixel: px(120) is 8 and px(12510) is 834. Positions and sizes are
// each rounded on their own, so an expected right edge must be built from px(x) + px(width), not
// from px(x + width).
int px(int twips) {
    return qRound(twips * QGuiApplication::primaryScreen()->logicalDotsPerInch() / 1440.0);
}

// Children are placed in the client area of their container: inside the border of a
// picture panel, from the top left corner of a frame or of the window.
QPoint clientOrigin(QWidget* container) {
    // The cast decides the origin: a QFrame answers with the corner inside its border, and any
    // other container, a group box or the window itself, gives a null cast and so (0, 0).
    auto* frame = qobject_cast<QFrame*>(container);
    return frame ? frame->contentsRect().topLeft() : QPoint();
}

// Reads a control's text straight from the Qt widget, without frmMain::text(), so that texts() can
// hold the two against each other. A plain panel such as PictureShow matches no branch and gives
// an empty string, which is what its row in controls_data() expects; a null pointer ends there
// too.
QString textOf(QWidget* w) {
    if (auto* x = qobject_cast<QLineEdit*>(w))
        return x->text();
    if (auto* x = qobject_cast<QPlainTextEdit*>(w))
        return x->toPlainText();
    if (auto* x = qobject_cast<QLabel*>(w))
        return x->text();
    if (auto* x = qobject_cast<QPushButton*>(w))
        return x->text();
    if (auto* x = qobject_cast<QComboBox*>(w))
        return x->currentText();
    if (auto* x = qobject_cast<QGroupBox*>(w))
        return x->title();
    return QString();
}

// The tolerance applies to each channel separately, alpha included, and the limit itself still
// passes. For the red lamp's disc (230,20,20) with tolerance 40, a red part of 190 is accepted and
// one of 189 is not.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

// Only used for failure messages, where the measured colour is needed to see how far off a pixel
// was.
QString describe(const QColor& c) {
    return QStringLiteral("(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Counts the paint events of the widgets it watches; `onPaint` runs at each.
struct PaintCounter : QObject {
    QHash<QObject*, int> paints;
    // Runs while the paint event is on its way to the widget, so before the widget has painted. It
    // may stay empty; the filter tests it before the call.
    std::function<void(QObject*)> onPaint;
    // Sets the widget's count back to zero as well as starting the watch. Call it once the window
    // is exposed if the first painting of the whole window should stay out of the count.
    void watch(QWidget* w) {
        paints[w] = 0;
        w->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++paints[o];
            if (onPaint)
                onPaint(o);
        }
        // False lets the event go on to the widget. Returning true here would swallow the paint,
        // and the widget would be counted but never drawn.
        return false;
    }
};

} // namespace

class tst_frmmain : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PortsDir> noPorts_;          // no COM port exists unless a test links one
    // Set up once for the whole run, not per test, so a comm.set left behind by one test would be
    // read by the next one that calls load().
    std::unique_ptr<test::SettingsDirGuard> settings_; // comm.set of these tests
    std::unique_ptr<frmMain> w_;

    // Searches the whole tree below the window, so the container need not be known. The result is
    // null if no child has the name or if it is not a T, which is why tests check it before use
    // where a missing control is a possible outcome.
    template <class T = QWidget> T* widget(const QString& name) { return w_->findChild<T*>(name); }
    // The values must go in the order of the columns in controls_data(). Qt Test checks their
    // types only, so two swapped strings or two swapped numbers would not be noticed here but
    // would show as a wrong expectation in controls().
    void addRow(const char* name, const char* kind, const char* parent, const char* text, int x,
                int y, int width, int height, const char* look = "") {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(kind)
                            << QString::fromUtf8(parent) << QString::fromUtf8(text) << x << y
                            << width << height << QString::fromUtf8(look);
    }

  private slots:
    // Runs once before the first init(), so ports and settings are already redirected when the
    // first window is built.
    void initTestCase() {
        noPorts_ = std::make_unique<test::PortsDir>();
        settings_ = std::make_unique<test::SettingsDirGuard>();
        // Every window here is a first start; the guide's offer beside it (tst_guideoffer)
        // would take the focus these tests give the window's boxes.
        QStandardPaths::setTestModeEnabled(true);
        // Test mode is switched on before the path is asked for. The QSettings object is a
        // temporary: it is destroyed at the end of this statement and writes the value out then,
        // so the file holds it before any window reads it.
        QSettings(language::settingsFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("guide/offerAtStart"), false);
    }
    // The windows are gone by now, since cleanup() ran after the last test, so nothing still uses
    // the settings directory.
    void cleanupTestCase() { settings_.reset(); }
    // The window is built but neither shown nor loaded. Tests that need real painting, focus or
    // clicks call show() and wait for exposure; tests of start-up call load() themselves.
    void init() { w_ = std::make_unique<frmMain>(); }
    void cleanup() { w_.reset(); }

    // Every control: kind, container, initial text, place and size in twips, and its look:
    // hidden, red (foreground; black otherwise), transparent (label without background; grey
    // otherwise), centred, font:FACE/POINTS/WEIGHT (the window's font otherwise), tip:TEXT.
    void controls_data() {
        // The columns must match what addRow() streams and the names QFETCH asks for in
        // controls(). Coordinates are relative to the named parent's client area, not to the
        // window.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("look");

        // The frames are laid out in the window itself, and two of them overlap: Frame12 ends at
        // 5040 + 1455 = 6495 twips while Frame11 begins at 6360. frame12AboveFrame11() checks
        // which of the two lies on top.
        addRow("Frame10", "phcom::FrameBox", "frmMain", "MODBUS设置", 120, 120, 6015, 735);
        addRow("Frame5", "phcom::FrameBox", "frmMain", "串口设置", 6360, 120, 5835, 900);
        addRow("Frame2", "phcom::FrameBox", "frmMain", "观察窗", 120, 1080, 6135, 4935);
        addRow("Frame6", "phcom::FrameBox", "frmMain", "运行状态指示", 6360, 1080, 5895, 615);
        addRow("Frame7", "phcom::FrameBox", "frmMain", "参数", 6360, 1680, 5895, 3255);
        addRow("Frame12", "phcom::FrameBox", "frmMain", "设备地址修改操作", 6360, 5040, 5895, 1455);
        addRow("Frame11", "phcom::FrameBox", "frmMain", "数据查询操作", 120, 6360, 12135, 1215);
        addRow("Frame1", "phcom::FrameBox", "frmMain", "二次开发命令观察窗口", 120, 7680, 12135,
               1695);
        addRow("Label4", "QLabel", "frmMain", "phcom · pH 传感器 Modbus RTU 调试工具 · 开源项目",
               120, 9480, 12375, 255);

        addRow("Label8(0)", "QLabel", "Frame10", "设备地址", 120, 360, 855, 255);
        addRow("txtStationID", "QLineEdit", "Frame10", "2", 840, 360, 495, 270, "centred");
        addRow("Label8(3)", "QLabel", "Frame10", "功 能 码", 1560, 360, 855, 255);
        addRow("txtFunID", "QLineEdit", "Frame10", "3", 2280, 360, 495, 270, "centred");
        addRow("Label8(1)", "QLabel", "Frame10", "超始地址", 2880, 360, 855, 255);
        addRow("txtStartID", "QLineEdit", "Frame10", "0", 3600, 360, 495, 270, "centred");
        addRow("Label8(2)", "QLabel", "Frame10", "数据长度", 4320, 360, 735, 255);
        addRow("txtDataLength", "QLineEdit", "Frame10", "3", 5040, 360, 495, 270, "centred");

        addRow("Label3", "QLabel", "Frame5", "串口号", 120, 240, 615, 255);
        addRow("Combo1", "QComboBox", "Frame5", "COM4", 720, 240, 1095, 300);
        addRow("Label5(2)", "QLabel", "Frame5", "波特率", 2040, 240, 615, 255);
        addRow("Combo2", "QComboBox", "Frame5", "19200", 2640, 240, 1095, 300);
        addRow("cmdCom", "QPushButton", "Frame5", "保存设置", 4080, 240, 1095, 495);

        addRow("PictureShow", "QFrame", "Frame2", "", 240, 240, 5775, 4575);
        // These looks end in a font part, and any other word has to stand before it, because
        // controls() takes everything after "font:" as the font. A tip is cut from a single word
        // instead, so its text may hold no blanks.
        const char* song36 = "centred font:宋体/36/400";
        const char* perpetua = "transparent font:Perpetua Titling MT/18/300";
        addRow("lblDanWei(2)", "QLabel", "PictureShow", "酸碱度", 360, 480, 1215, 495, perpetua);
        addRow("txtValue(0)", "QLineEdit", "PictureShow", "0", 1680, 240, 2895, 780, song36);
        addRow("lblDanWei(0)", "QLabel", "PictureShow", "PH", 4680, 600, 735, 495,
               "transparent red font:Arial/18/400");
        addRow("lblDanWei(1)", "QLabel", "PictureShow", "电  压", 360, 2640, 1095, 495, perpetua);
        addRow("txtValue(1)", "QLineEdit", "PictureShow", "0", 1680, 2400, 2895, 780, song36);
        addRow("lblDanWei(10)", "QLabel", "PictureShow", "mV", 4680, 2640, 735, 495,
               "transparent red font:Bodoni MT/18/700");
        addRow("lblDanWei(5)", "QLabel", "PictureShow", "AD 值", 360, 3720, 1335, 615, perpetua);
        addRow("txtValue(2)", "QLineEdit", "PictureShow", "0", 1680, 3600, 2895, 780, song36);
        // This row and the next two lie outside PictureShow, which is 5775 by 4575 twips: this one
        // begins at y = 6960. They carry no "hidden" mark, because being cut off by the panel does
        // not make a widget hidden to isVisibleTo().
        addRow("txtValue(3)", "QLineEdit", "PictureShow", "0", 3120, 6960, 2895, 780, song36);
        addRow("lblDanWei(7)", "QLabel", "PictureShow", "气     压", 360, 7080, 2535, 735,
               perpetua);
        addRow("lblDanWei(4)", "QLabel", "PictureShow", "", 6240, 6000, 495, 495,
               "transparent red font:Perpetua Titling MT/18/300");

        const char* lampLook = "transparent tip:数据采集通讯状态指示";
        // The three lamp pictures share one place in this panel, and only imgNotConnected is
        // visible at the start. The red one is 225 twips wide, the others 240, which makes 15 and
        // 16 pixels at 96 dots per inch; lampPictures() checks that the pictures scale with their
        // labels.
        addRow("Picture2", "QFrame", "Frame6", "", 120, 240, 900, 255);
        addRow("imgNotConnected", "QLabel", "Picture2", "", 360, 0, 225, 240, lampLook);
        addRow("ImgYellow", "QLabel", "Picture2", "", 360, 0, 240, 240,
               "hidden transparent tip:数据采集通讯状态指示");
        addRow("imgConnected", "QLabel", "Picture2", "", 360, 0, 240, 240,
               "hidden transparent tip:数据采集通讯状态指示");
        addRow("lblErrCounter", "QLabel", "Frame6", "0", 1200, 240, 855, 255, "centred tip:误码率");
        addRow("lblCounter", "QLabel", "Frame6", "0", 2280, 240, 735, 255, "centred tip:测试统计");

        addRow("lblsetValue(0)", "QLabel", "Frame7", "量程缩放系数", 240, 360, 1695, 255);
        addRow("txtsetValue(0)", "QLineEdit", "Frame7", "1.0000", 2040, 360, 975, 270, "centred");
        addRow("cmdREAD(0)", "QPushButton", "Frame7", "读出", 3120, 240, 1215, 495);
        addRow("cmdSet(0)", "QPushButton", "Frame7", "写入", 4440, 240, 1215, 495);
        addRow("Label2(1)", "QLabel", "Frame7", "值范围为：0.2000-5.0000", 240, 720, 2175, 255,
               "red");
        addRow("lblsetValue(1)", "QLabel", "Frame7", "中性偏移量", 240, 1080, 1575, 255);
        addRow("txtsetValue(1)", "QLineEdit", "Frame7", "0.00", 2040, 1080, 975, 270, "centred");
        addRow("cmdREAD(1)", "QPushButton", "Frame7", "读出", 3120, 1080, 1215, 495);
        addRow("cmdSet(1)", "QPushButton", "Frame7", "设置", 4440, 1080, 1215, 495);
        addRow("Label2(3)", "QLabel", "Frame7", "值范围为：0-250，默认为0", 240, 1440, 2535, 255,
               "red");
        // The row of index 2 and its note below are built but hidden, and the "hidden" mark is
        // what keeps controls() from expecting them on screen.
        addRow("lblsetValue(2)", "QLabel", "Frame7", "碱性量程缩放系数", 240, 1920, 1575, 255,
               "hidden");
        addRow("txtsetValue(2)", "QLineEdit", "Frame7", "1", 2040, 1920, 975, 270,
               "hidden centred");
        addRow("cmdREAD(2)", "QPushButton", "Frame7", "读出", 3120, 1800, 1215, 495, "hidden");
        addRow("cmdSet(2)", "QPushButton", "Frame7", "设置", 4440, 1800, 1215, 495, "hidden");
        addRow("Label2(6)", "QLabel", "Frame7", "值范围为：1,2,4,8,默认值为1，量程=20万/放大倍数",
               240, 2400, 5295, 255, "hidden red");

        addRow("Label2(7)", "QLabel", "Frame12", "将地址     ", 360, 480, 1575, 255);
        addRow("txtSetID(0)", "QLineEdit", "Frame12", "1", 960, 480, 435, 270);
        addRow("txtSetID(1)", "QLineEdit", "Frame12", "1", 2280, 480, 555, 270);
        addRow("cmdChangeID", "QPushButton", "Frame12", "执行", 4080, 240, 1215, 495);
        addRow("cmdReadAdd", "QPushButton", "Frame12", "读地址", 4080, 840, 1215, 495);
        addRow("Label2(13)", "QLabel", "Frame12", "地址值范围为：1-250", 360, 960, 3615, 255,
               "red");

        const char* song14 = "font:宋体/14.25/700";
        addRow("Label8(4)", "QLabel", "Frame11", "定时时长(ms)", 960, 480, 1215, 255);
        addRow("txtTimerSet", "QLineEdit", "Frame11", "1000", 2400, 480, 615, 270);
        addRow("comDoOnce", "QPushButton", "Frame11", "单次", 4320, 360, 1680, 600, song14);
        addRow("cmdOneM", "QPushButton", "Frame11", "循环", 6960, 360, 1920, 600, song14);
        addRow("cmdStopOnce", "QPushButton", "Frame11", "停止", 9840, 360, 1800, 600, song14);

        addRow("Label1", "QLabel", "Frame1", "发送命令:", 120, 240, 855, 255);
        addRow("txtCommand", "QLineEdit", "Frame1", "", 960, 240, 4575, 315);
        addRow("Label7", "QLabel", "Frame1", "接收命令:", 120, 600, 855, 255);
        addRow("txtState", "QPlainTextEdit", "Frame1", "", 960, 600, 10935, 855);
    }

    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QString, text);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, look);
        // Splitting at blanks also breaks a face name apart: "Perpetua Titling MT/18/300" leaves
        // loose words such as "Titling". That does no harm as long as no face contains a word that
        // is also a mark, such as "red" or "hidden".
        const QStringList tokens = look.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QString tip;
        for (const QString& t : tokens) {
            if (t.startsWith(QLatin1String("tip:")))
                tip = t.mid(4);
        }
        // A face name may hold blanks: the font is the last part of a look.
        const qsizetype at = look.indexOf(QLatin1String("font:"));
        // The 5 skips "font:" itself. An empty face means the control must use the window's own
        // font.
        const QString face = at < 0 ? QString() : look.mid(at + 5);

        QWidget* c = widget(name);
        QVERIFY2(c, qPrintable(name));
        // The kind of widget, or one made from it (the lists are drop-downs of their own).
        QVERIFY2(c->inherits(qPrintable(kind)), c->metaObject()->className());
        // The direct parent is compared, not just some ancestor, because the expected position is
        // counted from this container's client area.
        QWidget* container = c->parentWidget();
        QVERIFY(container);
        QCOMPARE(container->objectName(), parent);
        QCOMPARE(container->window(), w_.get());
        QCOMPARE(textOf(c), text);
        // For Combo1 at 96 dots per inch, 720, 240, 1095, 300 twips become 48, 16, 73, 20 pixels,
        // moved by the origin of Frame5.
        QCOMPARE(c->geometry(), QRect(clientOrigin(container) + QPoint(px(x), px(y)),
                                      QSize(px(width), px(height))));
        // The window is never shown in this test, so isVisible() would be false for everything.
        // isVisibleTo() asks whether the control would appear if the window did.
        QCOMPARE(c->isVisibleTo(w_.get()), !tokens.contains(QLatin1String("hidden")));
        QCOMPARE(c->toolTip(), tip);

        // Text boxes draw their text with the palette's Text role, the other controls here with
        // WindowText. Reading the wrong role would compare a colour that the control does not draw
        // its text with.
        const bool textBox = qobject_cast<QLineEdit*>(c) || qobject_cast<QPlainTextEdit*>(c);
        const QColor fore = c->palette().color(textBox ? QPalette::Text : QPalette::WindowText);
        QCOMPARE(fore, tokens.contains(QLatin1String("red")) ? Red : Black);

        if (qobject_cast<QLabel*>(c) || qobject_cast<QGroupBox*>(c) || kind == "QFrame") {
            const bool transparent = tokens.contains(QLatin1String("transparent"));
            // A transparent label differs only in not filling its background. Its palette still
            // holds the grey, so the next check applies to both kinds.
            QCOMPARE(c->autoFillBackground(), !transparent);
            QCOMPARE(c->palette().color(QPalette::Window), Grey);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(c))
            QCOMPARE(bool(edit->alignment() & Qt::AlignHCenter),
                     tokens.contains(QLatin1String("centred")));
        // Labels without text, such as the lamp pictures, are left out because no centring is
        // stated for them in the table.
        if (auto* label = qobject_cast<QLabel*>(c); label && !label->text().isEmpty())
            QCOMPARE(bool(label->alignment() & Qt::AlignHCenter),
                     tokens.contains(QLatin1String("centred")));

        const QFont font = c->font();
        if (face.isEmpty()) {
            QCOMPARE(font, w_->font());
        } else {
            // Face, size and weight are separated by slashes: "宋体/14.25/700" asks for 14.25 points
            // and weight 700. The size is compared as a real number, since an integer size could
            // not express the quarter.
            const QStringList parts = face.split(QLatin1Char('/'));
            QCOMPARE(parts.size(), 3);
            const QString designed = parts[0];
            QCOMPARE(font.pointSizeF(), parts[1].toDouble());
            QCOMPARE(font.weight(), QFont::Weight(parts[2].toInt()));
            // The designed face where it is installed, otherwise an installed replacement:
            // never a name that the font system silently swaps for another.
            QVERIFY2(QFontDatabase::hasFamily(font.family()), qPrintable(font.family()));
            if (QFontDatabase::hasFamily(designed))
                QCOMPARE(font.family(), designed);
            // QFontInfo names the face that the font system really picked, while QFont only
            // repeats what was asked for. Both agreeing shows that no swap took place.
            QCOMPARE(QFontInfo(font).family(), font.family());
        }
    }

    void lines_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QLine>("twips");
        // The end points are in twips, relative to the container. Their order counts, since QLine
        // compares first with first and second with second: Line1 leans from (2160, 240) down and
        // to the left to (2040, 480).
        QTest::newRow("Line2") << "Line2" << ctl::PictureShow << QLine(240, 1920, 5400, 1920);
        QTest::newRow("Line1") << "Line1"
                               << "Frame6" << QLine(2160, 240, 2040, 480);
    }
    void lines() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QLine, twips);
        auto* line = widget<LineShape>(name);
        QVERIFY(line);
        QWidget* container = line->parentWidget();
        QCOMPARE(container->objectName(), parent);
        const QPoint origin = clientOrigin(container);
        const QLine expected(origin + QPoint(px(twips.x1()), px(twips.y1())),
                             origin + QPoint(px(twips.x2()), px(twips.y2())));
        QCOMPARE(line->line(), expected);
        QVERIFY(line->isVisibleTo(w_.get()));

        // The segment is painted: a dark pixel at (or right beside) its middle.
        const QImage image = container->grab().toImage();
        // Line2 runs at 96 dots per inch from (16, 128) to (360, 128), so its middle is (188, 128)
        // from the panel's origin. The image comes from the container, so it shares these
        // coordinates.
        const QPoint mid = expected.center();
        bool dark = false;
        for (int dx = -1; dx <= 1; ++dx) {
            // The eight neighbours are looked at too, because rounding may put the painted line a
            // pixel beside the computed middle. The grey background has a qGray of 224, far above
            // the limit of 100, so it cannot pass as the line.
            for (int dy = -1; dy <= 1; ++dy)
                dark = dark || qGray(image.pixel(mid + QPoint(dx, dy))) < 100;
        }
        QVERIFY(dark);
    }

    void window() {
        QCOMPARE(w_->objectName(), QStringLiteral("frmMain"));
        // Only the beginning is compared, because the title can carry more after the application's
        // name, as it does with a network gateway.
        QVERIFY(w_->windowTitle().startsWith(msg::appTitle()));
        QVERIFY(!w_->windowIcon().isNull());
        const QSize client(px(12510), px(9795));
        // Size and minimum size are the same, 834 by 653 pixels at 96 dots per inch, which is what
        // resizeChangesNothing() relies on when it asks for less.
        QCOMPARE(w_->size(), client);
        QCOMPARE(w_->minimumSize(), client);
        const Qt::WindowFlags flags = w_->windowFlags();
        QVERIFY(flags & Qt::Window);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(w_->autoFillBackground());
        QCOMPARE(w_->palette().color(QPalette::Window), Grey);
        const QRect screen = w_->screen()->availableGeometry();
        // One pixel of difference is allowed, since the centre of a rectangle is rounded to whole
        // pixels and the window and the screen may round differently.
        QVERIFY(qAbs(w_->geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(w_->geometry().center().y() - screen.center().y()) <= 1);

        auto* serial = w_->findChild<MSComm*>(ctl::MSComm1);
        QVERIFY(serial);
        // The named child and comm() must be one object; with two, the logic and a search by name
        // would work on different ports.
        QCOMPARE(serial, &w_->comm());
    }

    // Nothing moves when the window is resized; it gets no smaller than its layout.
    void resizeChangesNothing() {
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        QHash<QWidget*, QRect> before;
        for (QWidget* c : w_->findChildren<QWidget*>())
            before.insert(c, c->geometry());
        const QSize size = w_->size();
        // Doubling the size first makes sure there is a real change to undo. The halved size is
        // below the minimum, so Qt raises it to the minimum and the window ends at its first size.
        w_->resize(size * 2);
        w_->resize(size / 2);
        QCOMPARE(w_->size(), size);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(it.key()->geometry(), it.value());
    }

    void frame12AboveFrame11() {
        // For sibling widgets the order in children() is the stacking order, the last being on
        // top. A higher index for Frame12 therefore means it covers Frame11, and the second check
        // confirms that they overlap at all, by 135 twips.
        const QObjectList& stack = w_->children();
        QVERIFY(stack.indexOf(widget(QStringLiteral("Frame12"))) >
                stack.indexOf(widget(QStringLiteral("Frame11"))));
        QVERIFY(widget(QStringLiteral("Frame12"))
                    ->geometry()
                    .intersects(widget(QStringLiteral("Frame11"))->geometry()));
    }

    // The three controls beyond the panel's edges exist but are never seen: text written
    // into txtValue(3) leaves the panel's picture as it was.
    void outsideThePanel() {
        QWidget* panel = widget(ctl::PictureShow);
        for (const QString& name :
             {ctl::txtValue(3), QStringLiteral("lblDanWei(7)"), QStringLiteral("lblDanWei(4)")}) {
            QWidget* c = widget(name);
            QVERIFY(c);
            // panel->rect() and a child's geometry are both in the panel's own coordinates, so
            // they can be compared without conversion.
            QVERIFY2(!panel->rect().intersects(c->geometry()), qPrintable(name));
        }
        const QImage before = panel->grab().toImage();
        w_->setText(ctl::txtValue(3), QStringLiteral("88.88"));
        QCOMPARE(widget<QLineEdit>(ctl::txtValue(3))->text(), QStringLiteral("88.88"));
        QCOMPARE(panel->grab().toImage(), before);
        w_->setText(ctl::txtValue(2), QStringLiteral("88.88"));
        QVERIFY(panel->grab().toImage() != before); // the check above can see a change
    }

    void lists_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("editText");
        QStringList ports;
        // Item i of the list is COM(i + 1), so COM4 sits at index 3. Other tests count on this
        // shift.
        for (int i = 1; i <= 16; ++i)
            ports << QStringLiteral("COM%1").arg(i);
        QTest::newRow("Combo1") << ctl::Combo1 << ports << "COM4";
        QTest::newRow("Combo2") << ctl::Combo2 << QStringList{"4800", "9600", "14400", "19200"}
                                << "19200";
    }
    void lists() {
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        QFETCH(QString, editText);
        auto* combo = widget<QComboBox>(name);
        QVERIFY(combo);
        QVERIFY(combo->isEditable());
        // The box shows a text that is also in the list, yet nothing is selected: the edit text
        // and the current index are separate in an editable combo box. The logic sees the same -1
        // through listIndex().
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->currentText(), editText);
        QCOMPARE(w_->listIndex(name), -1);
        QCOMPARE(w_->listCount(name), items.size());
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i) {
            shown << combo->itemText(i);
            QCOMPARE(w_->listItem(name, i), combo->itemText(i));
        }
        QCOMPARE(shown, items);

        // A selection made by the logic shows the item and raises no click: the port list's
        // handler would take the port number and set the link flag.
        QStringList messages;
        w_->setMessageSink([&](const QString& text, const QString&, MsgIcon) { messages << text; });
        // QComboBox sends activated only for a choice made by the user, not for an index set from
        // code, so it must stay silent here while the index changes.
        QSignalSpy activated(combo, &QComboBox::activated);
        w_->setListIndex(name, 1);
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(w_->listIndex(name), 1);
        QCOMPARE(w_->text(name), items.at(1));
        QCOMPARE(activated.count(), 0);
        QCOMPARE(int(w_->state().CommNum), 0);
        QVERIFY(!w_->state().CommOK);
        QCOMPARE(messages, QStringList());

        w_->setListItemToolTip(name, 2, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(combo->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyUSB0"));
    }

    void texts_data() {
        QTest::addColumn<QString>("name");
        for (const QString& name :
             {ctl::txtStationID, ctl::txtValue(3), ctl::txtState, ctl::txtCommand, ctl::lblCounter,
              ctl::lblErrCounter, ctl::cmdCom, ctl::Combo1, ctl::Combo2})
            QTest::newRow(qPrintable(name)) << name;
    }
    void texts() {
        QFETCH(QString, name);
        QWidget* c = widget(name);
        QVERIFY(c);
        QCOMPARE(w_->text(name), textOf(c));
        // Mixes hex digits and Chinese, and is in neither list, so the two combo boxes must take
        // it as free edit text.
        const QString value = QStringLiteral("01 03 06 中文");
        w_->setText(name, value);
        QCOMPARE(textOf(c), value);
        QCOMPARE(w_->text(name), value);
        w_->setText(name, QString());
        QCOMPARE(w_->text(name), QString());
    }

    // The map-backed view of the tests without a window starts as the window does: the same
    // text in every control of the layout, the same list items, nothing selected.
    void mapViewStartsAsTheWindow() {
        // Tests built on MapView are only worth something if it begins in the window's state.
        // Adding a control to ctl::layout() extends this check without a change here.
        const test::MapView view;
        for (const ctl::Control& c : ctl::layout()) {
            const QString name = QString::fromUtf8(c.name);
            QVERIFY2(view.text(name) == w_->text(name), c.name);
        }
        for (const QString& list : {ctl::Combo1, ctl::Combo2}) {
            QCOMPARE(view.listCount(list), w_->listCount(list));
            for (int i = 0; i < w_->listCount(list); ++i)
                QCOMPARE(view.listItem(list, i), w_->listItem(list, i));
            QCOMPARE(view.listIndex(list), w_->listIndex(list));
        }
    }

    void foreColor() {
        // The number is read as red, green, blue from the high byte down. With the bytes in the
        // opposite order the same value would be blue and the check would fail. The second call
        // shows that the colour can be taken back.
        w_->setForeColor(ctl::txtValue(0), 0xFF0000);
        QCOMPARE(widget(ctl::txtValue(0))->palette().color(QPalette::Text), Red);
        w_->setForeColor(ctl::txtValue(0), 0x000000);
        QCOMPARE(widget(ctl::txtValue(0))->palette().color(QPalette::Text), Black);
    }

    void measurementPanel() {
        QWidget* panel = widget(ctl::PictureShow);
        // The panel is visible from the start, so it is hidden first; otherwise the check below
        // would pass without the call having done anything.
        panel->hide();
        w_->showMeasurementPanel();
        QVERIFY(panel->isVisibleTo(w_.get()));
    }

    void messageBox_data() {
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("shownIcon");
        QTest::newRow("exclamation") << int(MsgIcon::Exclamation) << int(QMessageBox::Warning);
        QTest::newRow("plain") << int(MsgIcon::None) << int(QMessageBox::NoIcon);
    }
    // A real modal box with an OK button; the test presses OK once it is on screen.
    void messageBox() {
        QFETCH(int, icon);
        QFETCH(int, shownIcon);
        // The findings are copied out and checked only after the box has closed. A failing QVERIFY
        // inside the timer's function would return from there before OK is pressed and leave the
        // modal box waiting.
        struct Seen {
            bool found = false, open = false, modal = false;
            QString title, text;
            int icon = -1;
            QMessageBox::StandardButtons buttons;
        } seen;
        // messageBox() blocks until the box is closed, so the press must be queued beforehand. The
        // timer fires in the event loop that the box runs, once the box is on screen.
        QTimer::singleShot(0, w_.get(), [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (!box || !box->isVisible())
                    continue;
                // The order follows the members of Seen. It must be filled before the click, since
                // clicking OK closes the box and ends the state being recorded.
                seen = {
                    true,        w_->messageBoxOpen(), box->isModal(),        box->windowTitle(),
                    box->text(), int(box->icon()),     box->standardButtons()};
                box->button(QMessageBox::Ok)->click();
            }
        });
        QVERIFY(!w_->messageBoxOpen());
        w_->messageBox(msg::settingsSaved(), msg::titleSystemNotice(), MsgIcon(icon));
        QVERIFY(seen.found);
        QVERIFY(seen.open);
        QVERIFY(seen.modal);
        QCOMPARE(seen.title, msg::titleSystemNotice());
        QCOMPARE(seen.text, msg::settingsSaved());
        QCOMPARE(seen.icon, shownIcon);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!w_->messageBoxOpen());
    }

    void messageSink() {
        QStringList got;
        // A sink takes the place of the modal box, which is how the other tests avoid blocking.
        // messageBoxOpen() is read inside it because it has to be true during the call, shown here
        // as "1", and false again afterwards.
        w_->setMessageSink([&](const QString& text, const QString& title, MsgIcon icon) {
            got << text << title << QString::number(int(icon))
                << QString::number(w_->messageBoxOpen());
        });
        // Called with the text alone, to check the defaults: the application's title and no icon.
        w_->messageBox(msg::choosePort());
        QCOMPARE(got, (QStringList{msg::choosePort(), msg::appTitle(),
                                   QString::number(int(MsgIcon::None)), QStringLiteral("1")}));
        QVERIFY(!w_->messageBoxOpen());
    }

    // The image brought to the front is the last one stacked in Picture2 and the only one
    // seen; bringing it again changes nothing.
    void lamp() {
        // The order must be that of the Lamp values, since int(expected) is used as the index: Red
        // is 0, Yellow 1 and Green 2.
        const QString names[] = {ctl::imgNotConnected, ctl::ImgYellow, ctl::imgConnected};
        QWidget* picture2 = widget(ctl::Picture2);
        auto check = [&](Lamp expected) {
            QCOMPARE(w_->lamp(), expected);
            QWidget* top = nullptr;
            // Children are listed from bottom to top, so the last label found is the one on top.
            // The loop overwrites `top` on purpose and does not stop at the first.
            for (QObject* o : picture2->children()) {
                if (auto* img = qobject_cast<QLabel*>(o))
                    top = img;
            }
            QVERIFY(top);
            QCOMPARE(top->objectName(), names[int(expected)]);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(widget(names[i])->isVisibleTo(w_.get()), i == int(expected));
        };
        check(Lamp::Red);
        // Yellow and Red come twice in a row to show that a repeated call leaves everything as it
        // is; the other steps change the picture.
        for (Lamp l : {Lamp::Yellow, Lamp::Yellow, Lamp::Green, Lamp::Red, Lamp::Red, Lamp::Green,
                       Lamp::Yellow}) {
            w_->bringToFront(l);
            check(l);
        }
    }

    void lampPictures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("corner");
        QTest::addColumn<QColor>("disc");
        QTest::addColumn<QColor>("highlight");
        // The red picture has see-through corners, given as alpha 0; the yellow and green ones
        // fill theirs with the opaque LampSquare colour.
        QTest::newRow("red") << ctl::imgNotConnected << QColor(0, 0, 0, 0) << QColor(230, 20, 20)
                             << QColor(255, 255, 255);
        QTest::newRow("yellow") << ctl::ImgYellow << LampSquare << QColor(250, 215, 20)
                                << QColor(255, 252, 205);
        QTest::newRow("green") << ctl::imgConnected << LampSquare << QColor(30, 200, 40)
                               << QColor(255, 255, 255);
    }
    void lampPictures() {
        QFETCH(QString, name);
        QFETCH(QColor, corner);
        QFETCH(QColor, disc);
        QFETCH(QColor, highlight);
        auto* img = widget<QLabel>(name);
        QVERIFY(img);
        QVERIFY(img->hasScaledContents());
        // Converting to one known format gives the pixels an alpha channel whatever the pixmap's
        // own format is, so the corner test can rely on it.
        const QImage pic = img->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(pic.size(), QSize(16, 16));
        for (QPoint p : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)}) {
            const QColor c = pic.pixelColor(p);
            // For a see-through corner only the alpha counts, because the colour stored in an
            // invisible pixel means nothing. Otherwise the colour must match exactly.
            QVERIFY2(corner.alpha() == 0 ? c.alpha() == 0 : c == corner, qPrintable(describe(c)));
        }
        const QColor centre = pic.pixelColor(8, 8);
        QVERIFY2(near(centre, disc, 40), qPrintable(describe(centre)));
        // The lightest pixel is the highlight, in the upper left quarter of the disc.
        QPoint lightest;
        // Starting below zero lets even a black pixel be taken as the first candidate. A later
        // pixel wins only if it is strictly lighter, so among equals the first one in reading
        // order stays.
        int lightness = -1;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const QColor c = pic.pixelColor(x, y);
                // The square around the disc is left out because it is light itself: (212,208,200)
                // has a lightness of 206, more than the green disc's 115. Pixels that are partly
                // see-through are left out as well, so only solid parts of the lamp compete.
                if (c.alpha() == 255 && c != LampSquare && c.lightness() > lightness) {
                    lightest = QPoint(x, y);
                    lightness = c.lightness();
                }
            }
        }
        QVERIFY2(near(pic.pixelColor(lightest), highlight, 30),
                 qPrintable(describe(pic.pixelColor(lightest))));
        // The picture is 16 pixels in each direction, so indexes 0 to 7 are its left and upper
        // halves.
        QVERIFY(lightest.x() < 8 && lightest.y() < 8);
    }

    // Every character of every text in the window is in the primary face of its control's
    // font, so no text falls back to another face or shows as boxes.
    void chineseTextsRender() {
        int chinese = 0;
        auto check = [&](QWidget* c, const QString& text) {
            // QRawFont stands for one physical face and does no fallback. A normal QFont would
            // quietly borrow missing characters from another face and hide what this test looks
            // for.
            const QRawFont raw = QRawFont::fromFont(c->font());
            QVERIFY(raw.isValid());
            QVERIFY2(raw.familyName() == c->font().family(),
                     qPrintable(c->objectName() + QStringLiteral(": ") + raw.familyName()));
            // Whole code points are needed: a character outside the basic plane takes two QChars,
            // and neither half could be looked up in the font.
            const QList<uint> chars = text.toUcs4();
            for (uint ch : chars) {
                if (ch == ' ')
                    continue;
                // Counted to prove that the loop met Chinese text. Without the total checked at
                // the end, a window whose texts had all gone missing would pass.
                if (ch >= 0x2E80)
                    ++chinese;
                QVERIFY2(raw.supportsCharacter(ch), qPrintable(QStringLiteral("%1: U+%2 in %3")
                                                                   .arg(c->objectName())
                                                                   .arg(ch, 4, 16, QLatin1Char('0'))
                                                                   .arg(raw.familyName())));
            }
        };
        for (QWidget* c : w_->findChildren<QWidget*>()) {
            if (c->objectName().isEmpty())
                continue; // the parts of a combo box or scroll area
            check(c, textOf(c));
            check(c, c->toolTip());
            // textOf() covers only the text shown in the box, so the items of the list are checked
            // separately.
            if (auto* combo = qobject_cast<QComboBox*>(c)) {
                for (int i = 0; i < combo->count(); ++i)
                    check(c, combo->itemText(i));
            }
        }
        check(w_.get(), msg::appTitle());
        QVERIFY(chinese > 150);
    }

    // start-up runs once, through load(): the saved port is opened, the saved rate and port
    // are selected and the lamp stays red.
    void load() {
        test::PtyLine line;
        // Makes COM3 exist for this test, backed by a pseudo-terminal. It has to happen before
        // load(), which opens the port named in comm.set.
        QVERIFY(line.link(3));
        // Port number, then rate. Port 3 must lead to list index 2, as COM1 is item 0, and 9600 to
        // index 1 after 4800.
        QVERIFY(settings_->writeCommSet("3,9600\r\n"));

        QStringList messages;
        w_->setMessageSink([&](const QString& text, const QString&, MsgIcon) { messages << text; });
        w_->load();
        QCOMPARE(messages, QStringList());
        // The box held "2" when the window was built, so the "1" shows that start-up has run.
        QCOMPARE(w_->text(ctl::txtStationID), QStringLiteral("1"));
        QCOMPARE(w_->listIndex(ctl::Combo1), 2);
        QCOMPARE(w_->text(ctl::Combo1), QStringLiteral("COM3"));
        QCOMPARE(w_->listIndex(ctl::Combo2), 1);
        QVERIFY(w_->comm().PortOpen());
        QVERIFY(w_->state().CommOK);
        QCOMPARE(w_->lamp(), Lamp::Red);
        QVERIFY(!widget<QComboBox>(ctl::Combo1)->itemData(2, Qt::ToolTipRole).toString().isEmpty());

        // A value that start-up would not produce: if the second load() ran start-up again, the 9
        // would be replaced by 1.
        w_->setText(ctl::txtStationID, QStringLiteral("9"));
        w_->load();
        QCOMPARE(w_->text(ctl::txtStationID), QStringLiteral("9"));
        // The line is a local variable and would be destroyed at the end of this function, ahead
        // of cleanup(), which runs later.
        w_.reset(); // the port closes before the line goes away
        QFile::remove(settings_->commSetPath());
    }

    // Opening the port list names the devices present now: a port linked after start-up
    // shows its device in the tooltip once the list opens.
    void portToolTipsFollowTheDevices() {
        w_->setMessageSink([](const QString&, const QString&, MsgIcon) {});
        w_->load();
        auto* ports = widget<QComboBox>(ctl::Combo1);
        // Item 5 is COM6, the port linked below. It is read anew at each call, since the tip is
        // expected to change between calls.
        const auto tip = [&] { return ports->itemData(5, Qt::ToolTipRole).toString(); };
        const QString before = tip();
        test::PtyLine line;
        QVERIFY(line.link(6));
        // Linking a device alone changes nothing yet; the tips are renewed by opening the list.
        // This check pins that down, so the next one cannot pass for another reason.
        QCOMPARE(tip(), before);
        ports->showPopup();
        QVERIFY2(tip() != before && tip().contains(QString::fromStdString(line.pty().slavePath)),
                 qPrintable(tip()));
        ports->hidePopup();
    }

    // A click on each button reaches its own handler (seen through what the handler does
    // with no port open).
    void buttons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("paramIndex");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("red");
        // The 9 in the rows is the ParamIndex that buttons() sets beforehand. It stays unless the
        // handler writes its own: cmdREAD(0) must leave 0 and cmdREAD(1) must leave 1.
        const QString closed = msg::portClosed();
        QTest::newRow("comDoOnce") << ctl::comDoOnce << closed << 9 << "" << true;
        QTest::newRow("cmdREAD(0)") << ctl::cmdREAD(0) << closed << 0 << "" << true;
        QTest::newRow("cmdREAD(1)") << ctl::cmdREAD(1) << closed << 1 << "" << true;
        // The window is not loaded here, so the station address is still the initial 2, the first
        // byte. Function 06 writes one register, and the value 27 10 is 10000, matching the 1.0000
        // in txtsetValue(0). The next row ends in 00 00 for the 0.00 in txtsetValue(1).
        QTest::newRow("cmdSet(0)") << ctl::cmdSet(0) << "" << 9 << "02 06 0A 04 27 10" << true;
        QTest::newRow("cmdSet(1)") << ctl::cmdSet(1) << "" << 9 << "02 06 0A 05 00 00" << true;
        QTest::newRow("cmdReadAdd")
            << ctl::cmdReadAdd << "" << 9 << "FA 25 02 00 00 01 99 FE" << true;
        // Here the first byte comes to 01 and not 02, in line with the old address in txtSetID(0)
        // rather than txtStationID, and the closing 00 01 agrees with the new address in
        // txtSetID(1).
        QTest::newRow("cmdChangeID") << ctl::cmdChangeID << "" << 9 << "01 06 0B 00 00 01" << true;
        QTest::newRow("cmdCom") << ctl::cmdCom << msg::choosePort() << 9 << "" << false;
    }
    void buttons() {
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(int, paramIndex);
        QFETCH(QString, command);
        QFETCH(bool, red);
        QStringList messages;
        w_->setMessageSink([&](const QString& text, const QString&, MsgIcon) { messages << text; });
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        // Neither value is what the window starts with or what a handler in the table sets, so
        // whatever differs after the click is the handler's doing. The lamp in particular begins
        // red, and turning red could not be seen without this.
        w_->state().ParamIndex = 9;
        w_->bringToFront(Lamp::Green);

        auto* b = widget<QPushButton>(button);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);

        // A row without a message demands that none was raised at all, not merely an empty one.
        QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(int(w_->state().ParamIndex), paramIndex);
        // Rows give just the beginning of the command, so the bytes after it are not compared. An
        // empty entry is the beginning of any text and puts no condition on the box.
        QVERIFY2(w_->text(ctl::txtCommand).startsWith(command),
                 qPrintable(w_->text(ctl::txtCommand)));
        QCOMPARE(w_->lamp(), red ? Lamp::Red : Lamp::Green);
    }

    void pollButtons() {
        w_->setMessageSink([](const QString&, const QString&, MsgIcon) {});
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        QTest::mouseClick(widget<QPushButton>(ctl::cmdOneM), Qt::LeftButton);
        // The count is 1 right after the click, without waiting, so the first round starts at once
        // and not after the first interval. The interval below is the 1000 in txtTimerSet.
        QCOMPARE(w_->text(ctl::lblCounter), QStringLiteral("1"));
        QVERIFY(w_->logic().polling().Timer2().isActive());
        QCOMPARE(w_->logic().polling().Timer2().interval(), 1000);
        QTest::mouseClick(widget<QPushButton>(ctl::cmdStopOnce), Qt::LeftButton);
        QVERIFY(!w_->logic().polling().Timer2().isActive());
    }

    // A value box is opaque: a new value repaints the box, not the panel and the labels
    // around it.
    void valueBoxRepaintsAlone() {
        w_->show();
        // Counting begins only after the window is exposed, to keep its first complete painting
        // out of the numbers.
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        PaintCounter counter;
        for (const QString& name :
             {ctl::PictureShow, ctl::txtValue(2), QStringLiteral("lblDanWei(5)")})
            counter.watch(widget(name));
        w_->setText(ctl::txtValue(2), QStringLiteral("4321"));
        // Waiting for the box's own paint first gives the zeros below their meaning: by then the
        // update has been carried out, and the panel and label were not part of it.
        QTRY_VERIFY(counter.paints[widget(ctl::txtValue(2))] > 0);
        QCOMPARE(counter.paints[widget(ctl::PictureShow)], 0);
        QCOMPARE(counter.paints[widget(QStringLiteral("lblDanWei(5)"))], 0);
    }

    // The panel of a text box comes from a cache: it looks as the style draws it, with and
    // without the focus.
    void textBoxAsTheStyleDrawsIt() {
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        auto* box = widget<QLineEdit>(ctl::txtValue(0));
        // A plain QLineEdit serves as the reference for what the style draws. The panel owns it,
        // so it goes away with the window. Font, alignment, background and size are copied, since
        // a difference in any of them would show in the pictures.
        auto* twin = new QLineEdit(box->text(), box->parentWidget());
        twin->setFont(box->font());
        twin->setAlignment(box->alignment());
        twin->setBackgroundRole(QPalette::Window);
        twin->setAutoFillBackground(true);
        twin->setGeometry(box->geometry().translated(0, box->height()));
        // A widget added to a parent that is already visible stays hidden until it is shown.
        twin->show();
        QCOMPARE(box->grab().toImage(), twin->grab().toImage());
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        const QImage focused = box->grab().toImage();
        // Only one widget can hold the focus, so the focused pictures are taken one after the
        // other. When the twin takes it the box loses it, which the last check uses to show that
        // the two states look different.
        twin->setFocus();
        QTRY_VERIFY(twin->hasFocus());
        QCOMPARE(focused, twin->grab().toImage());
        QVERIFY(focused != box->grab().toImage()); // the focus shows
    }

    // The reply dump is replaced in place and shows as setting the text anew would: from
    // its top, the cursor at its start, with nothing to undo.
    void replyDumpReplaced() {
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        auto* dump = widget<QPlainTextEdit>(ctl::txtState);
        QString first, second;
        // 300 bytes of three characters each give 900 characters, enough to need scrolling. Byte
        // values wrap after FF, and the factor 7 makes the second dump differ from the first: its
        // second entry is 07 where the first has 01.
        for (int i = 0; i < 300; ++i) {
            first += QStringLiteral(" %1").arg(i % 256, 2, 16, QLatin1Char('0')).toUpper();
            second += QStringLiteral(" %1").arg((i * 7) % 256, 2, 16, QLatin1Char('0')).toUpper();
        }
        w_->setText(ctl::txtState, first);
        QTRY_VERIFY(dump->verticalScrollBar()->maximum() > 0);
        // Moves the view away from the top. Without this the scroll position would be 0 already,
        // and the check after the replacement would show nothing.
        dump->moveCursor(QTextCursor::End);
        QVERIFY(dump->verticalScrollBar()->value() > 0);

        w_->setText(ctl::txtState, second);
        QCOMPARE(dump->toPlainText(), second);
        QCOMPARE(dump->verticalScrollBar()->value(), 0);
        QVERIFY(!dump->document()->isUndoAvailable());
        // Without the focus no cursor shows; it is at the start when the box takes the focus,
        // and stays there while the box has it.
        dump->setFocus();
        QTRY_VERIFY(dump->hasFocus());
        QCOMPARE(dump->textCursor().position(), 0);
        QVERIFY(!dump->textCursor().hasSelection());
        // The same replacement again, now through an empty text and with the focus in the box,
        // where a moved cursor or a selection would be visible.
        w_->setText(ctl::txtState, QString());
        w_->setText(ctl::txtState, first);
        QCOMPARE(dump->textCursor().position(), 0);
        QVERIFY(!dump->textCursor().hasSelection());
        QCOMPARE(dump->verticalScrollBar()->value(), 0);
    }

    // While a request waits for its reply the window's repaint waits too, but not for a
    // reply that does not come: the yellow lamp is painted while the request still waits.
    void paintDoesNotWaitForAMissingReply() {
        // Nothing in this test answers on the line, so the request sent by the click stays open
        // until it times out.
        test::PtyLine line;
        QVERIFY(line.link(3));
        QVERIFY(settings_->writeCommSet("3,19200\r\n"));
        w_->setMessageSink([](const QString&, const QString&, MsgIcon) {});
        w_->load();
        QVERIFY(w_->comm().PortOpen());
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
        PaintCounter counter;
        bool paintedWhileWaiting = false;
        counter.onPaint = [&](QObject*) {
            // Once true it stays true, so later paints, which may come after the wait has ended,
            // cannot wipe out the finding.
            paintedWhileWaiting = paintedWhileWaiting || w_->logic().cycle().awaiting();
        };
        // The yellow picture is hidden until the lamp changes, so a paint of it means that the new
        // lamp has reached the screen.
        counter.watch(widget(QStringLiteral("ImgYellow")));

        QTest::mouseClick(widget<QPushButton>(ctl::comDoOnce), Qt::LeftButton);
        // Checked straight after the click, before events are processed again: the request is
        // already out, and the paint awaited below falls into its waiting time.
        QVERIFY(w_->logic().cycle().awaiting());
        QTRY_VERIFY(counter.paints[widget(QStringLiteral("ImgYellow"))] > 0);
        QVERIFY(paintedWhileWaiting);
        w_.reset(); // the port closes before the line goes away
        QFile::remove(settings_->commSetPath());
    }

    // Choosing a port in the list runs the port list's handler; choosing a rate runs none.
    void listChoices() {
        QStringList messages;
        w_->setMessageSink([&](const QString& text, const QString&, MsgIcon) { messages << text; });
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));

        auto* rates = widget<QComboBox>(ctl::Combo2);
        // A key press counts as a user's choice and raises activated, unlike setListIndex(). With
        // nothing selected, Down goes from -1 to the first item.
        QTest::keyClick(rates, Qt::Key_Down);
        QCOMPARE(rates->currentIndex(), 0);
        QCOMPARE(int(w_->state().CommRate), 0);
        QVERIFY(!w_->state().CommOK);

        auto* ports = widget<QComboBox>(ctl::Combo1);
        // Placed by code, so CommNum stays 0. It only sets the starting point, from which one Down
        // reaches index 2, which is COM3, and the handler stores 3.
        w_->setListIndex(ctl::Combo1, 1);
        QCOMPARE(int(w_->state().CommNum), 0);
        QTest::keyClick(ports, Qt::Key_Down);
        QCOMPARE(ports->currentIndex(), 2);
        QCOMPARE(int(w_->state().CommNum), 3);
        QVERIFY(w_->state().CommOK); // set even though COM3 does not exist
        QCOMPARE(messages, QStringList());
    }
};

// Supplies main() with a QApplication, which widgets, fonts and the screen query in px() need. The
// generated moc file is included after it because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(tst_frmmain)
#include "tst_frmmain.moc"
