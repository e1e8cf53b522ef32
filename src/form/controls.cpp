/*
 * Holds the main form as constant tables: where each control sits and what it says at the start, a
 * name and a description for each, and the order in which Tab visits them. Names such as
 * "txtValue(0)" tie the tables together: the small functions at the top build them, and find() and
 * accessOf() look rows up by them. Texts are stored as source strings, and only valueName()
 * translates here, so users of layout() and access() translate for themselves. The tables are
 * constant, so the spans and pointers handed out stay valid while the program runs.
 */
#include "form/controls.h"

#include <QCoreApplication>

#include <array>

namespace phcom::ctl {

// Gives the name under which the tables list a value box. The four names built in advance are the
// four txtValue rows of the layout; handing one out copies no text, since a QString shares its
// data.
QString txtValue(int index) {
    // Every reply names the value boxes: built once, not formatted at each call.
    static const std::array<QString, 4> boxes = {
        QStringLiteral("txtValue(0)"), QStringLiteral("txtValue(1)"), QStringLiteral("txtValue(2)"),
        QStringLiteral("txtValue(3)")};
    // The test for a negative index has to come before the cast, which would turn -1 into a huge
    // position. Compared as int, the size raises no question of mixed signs.
    if (index >= 0 && index < int(boxes.size()))
        return boxes[std::size_t(index)];
    // An index beyond the array still gets a well-formed name, but no table has a row for it, so
    // find() and accessOf() return null.
    return QStringLiteral("txtValue(%1)").arg(index);
}
// The row number is the one that cmdREAD() and cmdSet() take, so the box and both buttons of a
// calibration row are reached with the same number. The layout has rows 0 to 2, and row 2 is
// marked Hidden. The number is not checked: 3 gives a name that no table knows.
QString txtsetValue(int row) {
    return QStringLiteral("txtsetValue(%1)").arg(row);
}
// Spelling and case must be exactly those of the tables, since lookups compare case-sensitively:
// "cmdREAD" is in capitals while "cmdSet" is not.
QString cmdREAD(int row) {
    return QStringLiteral("cmdREAD(%1)").arg(row);
}
// Row 1 gives "cmdSet(1)", the button that stands beside "cmdREAD(1)" and "txtsetValue(1)" in
// Frame7.
QString cmdSet(int row) {
    return QStringLiteral("cmdSet(%1)").arg(row);
}
// Index 0 is the box for the sensor's present address and 1 the box for the new one; swapping them
// would swap the two ends of an address change. Mind the capital S, which "txtsetValue" does not
// have.
QString txtSetID(int index) {
    return QStringLiteral("txtSetID(%1)").arg(index);
}

namespace {

// clang-format off
const Control Table[] = {
    {"Frame10", Kind::Frame, "frmMain", QT_TRANSLATE_NOOP("Layout", "MODBUS设置"),
     120, 120, 6015, 735},
    {"Frame5", Kind::Frame, "frmMain", QT_TRANSLATE_NOOP("Layout", "串口设置"),
     6360, 120, 5835, 900},
    {"Frame2", Kind::Frame, "frmMain", QT_TRANSLATE_NOOP("Layout", "观察窗"),
     120, 1080, 6135, 4935},
    {"Frame6", Kind::Frame, "frmMain", QT_TRANSLATE_NOOP("Layout", "运行状态指示"),
     6360, 1080, 5895, 615},
    {"Frame7", Kind::Frame, "frmMain", QT_TRANSLATE_NOOP("Layout", "参数"),
     6360, 1680, 5895, 3255},
    {"Frame11", Kind::Frame, "frmMain", QT_TRANSLATE_NOOP("Layout", "数据查询操作"),
     120, 6360, 12135, 1215},
    {"Frame12", Kind::Frame, "frmMain", QT_TRANSLATE_NOOP("Layout", "设备地址修改操作"),
     6360, 5040, 5895, 1455},
    {"Frame1", Kind::Frame, "frmMain", QT_TRANSLATE_NOOP("Layout", "二次开发命令观察窗口"),
     120, 7680, 12135, 1695},
    {"Label4", Kind::Label, "frmMain",
     QT_TRANSLATE_NOOP("Layout", "phcom · pH 传感器 Modbus RTU 调试工具 · 开源项目"),
     120, 9480, 12375, 255},

    {"Label8(0)", Kind::Label, "Frame10", QT_TRANSLATE_NOOP("Layout", "设备地址"),
     120, 360, 855, 255},
    {"txtStationID", Kind::TextBox, "Frame10", "2", 840, 360, 495, 270, Centred},
    {"Label8(3)", Kind::Label, "Frame10", QT_TRANSLATE_NOOP("Layout", "功 能 码"),
     1560, 360, 855, 255},
    {"txtFunID", Kind::TextBox, "Frame10", "3", 2280, 360, 495, 270, Centred},
    {"Label8(1)", Kind::Label, "Frame10", QT_TRANSLATE_NOOP("Layout", "超始地址"),
     2880, 360, 855, 255},
    {"txtStartID", Kind::TextBox, "Frame10", "0", 3600, 360, 495, 270, Centred},
    {"Label8(2)", Kind::Label, "Frame10", QT_TRANSLATE_NOOP("Layout", "数据长度"),
     4320, 360, 735, 255},
    {"txtDataLength", Kind::TextBox, "Frame10", "3", 5040, 360, 495, 270, Centred},

    {"Label3", Kind::Label, "Frame5", QT_TRANSLATE_NOOP("Layout", "串口号"),
     120, 240, 615, 255},
    {"Combo1", Kind::Combo, "Frame5", "COM4", 720, 240, 1095, 300},
    {"Label5(2)", Kind::Label, "Frame5", QT_TRANSLATE_NOOP("Layout", "波特率"),
     2040, 240, 615, 255},
    {"Combo2", Kind::Combo, "Frame5", "19200", 2640, 240, 1095, 300},
    {"cmdCom", Kind::Button, "Frame5", QT_TRANSLATE_NOOP("Layout", "保存设置"),
     4080, 240, 1095, 495},

    {"PictureShow", Kind::Panel, "Frame2", "", 240, 240, 5775, 4575, Border},
    {"lblDanWei(2)", Kind::Label, "PictureShow", QT_TRANSLATE_NOOP("Layout", "酸碱度"),
     360, 480, 1215, 495, Transparent, Face::Perpetua18Light},
    {"txtValue(0)", Kind::TextBox, "PictureShow", "0", 1680, 240, 2895, 780, Centred,
     Face::Song36},
    {"lblDanWei(0)", Kind::Label, "PictureShow", "PH", 4680, 600, 735, 495,
     Transparent | RedText, Face::Arial18},
    {"lblDanWei(1)", Kind::Label, "PictureShow", QT_TRANSLATE_NOOP("Layout", "电  压"),
     360, 2640, 1095, 495, Transparent, Face::Perpetua18Light},
    {"txtValue(1)", Kind::TextBox, "PictureShow", "0", 1680, 2400, 2895, 780, Centred,
     Face::Song36},
    {"lblDanWei(10)", Kind::Label, "PictureShow", "mV", 4680, 2640, 735, 495,
     Transparent | RedText, Face::Bodoni18Bold},
    {"lblDanWei(5)", Kind::Label, "PictureShow", QT_TRANSLATE_NOOP("Layout", "AD 值"),
     360, 3720, 1335, 615, Transparent, Face::Perpetua18Light},
    {"txtValue(2)", Kind::TextBox, "PictureShow", "0", 1680, 3600, 2895, 780, Centred,
     Face::Song36},
    // Below and beside the panel's visible area: addressable, clipped away.
    {"txtValue(3)", Kind::TextBox, "PictureShow", "0", 3120, 6960, 2895, 780, Centred,
     Face::Song36},
    {"lblDanWei(7)", Kind::Label, "PictureShow", QT_TRANSLATE_NOOP("Layout", "气     压"),
     360, 7080, 2535, 735, Transparent, Face::Perpetua18Light},
    {"lblDanWei(4)", Kind::Label, "PictureShow", "", 6240, 6000, 495, 495,
     Transparent | RedText, Face::Perpetua18Light},

    {"Picture2", Kind::Panel, "Frame6", "", 120, 240, 900, 255},
    {"lblErrCounter", Kind::Label, "Frame6", "0", 1200, 240, 855, 255, Centred,
     Face::Default, QT_TRANSLATE_NOOP("Layout", "误码率")},
    {"lblCounter", Kind::Label, "Frame6", "0", 2280, 240, 735, 255, Centred,
     Face::Default, QT_TRANSLATE_NOOP("Layout", "测试统计")},

    {"lblsetValue(0)", Kind::Label, "Frame7", QT_TRANSLATE_NOOP("Layout", "量程缩放系数"),
     240, 360, 1695, 255},
    {"txtsetValue(0)", Kind::TextBox, "Frame7", "1.0000", 2040, 360, 975, 270, Centred},
    {"cmdREAD(0)", Kind::Button, "Frame7", QT_TRANSLATE_NOOP("Layout", "读出"),
     3120, 240, 1215, 495},
    {"cmdSet(0)", Kind::Button, "Frame7", QT_TRANSLATE_NOOP("Layout", "写入"),
     4440, 240, 1215, 495},
    {"Label2(1)", Kind::Label, "Frame7", QT_TRANSLATE_NOOP("Layout", "值范围为：0.2000-5.0000"),
     240, 720, 2175, 255, RedText},
    {"lblsetValue(1)", Kind::Label, "Frame7", QT_TRANSLATE_NOOP("Layout", "中性偏移量"),
     240, 1080, 1575, 255},
    {"txtsetValue(1)", Kind::TextBox, "Frame7", "0.00", 2040, 1080, 975, 270, Centred},
    {"cmdREAD(1)", Kind::Button, "Frame7", QT_TRANSLATE_NOOP("Layout", "读出"),
     3120, 1080, 1215, 495},
    {"cmdSet(1)", Kind::Button, "Frame7", QT_TRANSLATE_NOOP("Layout", "设置"),
     4440, 1080, 1215, 495},
    {"Label2(3)", Kind::Label, "Frame7", QT_TRANSLATE_NOOP("Layout", "值范围为：0-250，默认为0"),
     240, 1440, 2535, 255, RedText},
    {"lblsetValue(2)", Kind::Label, "Frame7", QT_TRANSLATE_NOOP("Layout", "碱性量程缩放系数"),
     240, 1920, 1575, 255, Hidden},
    {"txtsetValue(2)", Kind::TextBox, "Frame7", "1", 2040, 1920, 975, 270,
     Centred | Hidden},
    {"cmdREAD(2)", Kind::Button, "Frame7", QT_TRANSLATE_NOOP("Layout", "读出"),
     3120, 1800, 1215, 495, Hidden},
    {"cmdSet(2)", Kind::Button, "Frame7", QT_TRANSLATE_NOOP("Layout", "设置"),
     4440, 1800, 1215, 495, Hidden},
    {"Label2(6)", Kind::Label, "Frame7",
     QT_TRANSLATE_NOOP("Layout", "值范围为：1,2,4,8,默认值为1，量程=20万/放大倍数"),
     240, 2400, 5295, 255, RedText | Hidden},

    {"Label8(4)", Kind::Label, "Frame11", QT_TRANSLATE_NOOP("Layout", "定时时长(ms)"),
     960, 480, 1215, 255},
    {"txtTimerSet", Kind::TextBox, "Frame11", "1000", 2400, 480, 615, 270},
    {"comDoOnce", Kind::Button, "Frame11", QT_TRANSLATE_NOOP("Layout", "单次"),
     4320, 360, 1680, 600, 0, Face::Song14Bold},
    {"cmdOneM", Kind::Button, "Frame11", QT_TRANSLATE_NOOP("Layout", "循环"),
     6960, 360, 1920, 600, 0, Face::Song14Bold},
    {"cmdStopOnce", Kind::Button, "Frame11", QT_TRANSLATE_NOOP("Layout", "停止"),
     9840, 360, 1800, 600, 0, Face::Song14Bold},

    {"Label2(7)", Kind::Label, "Frame12", QT_TRANSLATE_NOOP("Layout", "将地址     "),
     360, 480, 1575, 255},
    {"txtSetID(0)", Kind::TextBox, "Frame12", "1", 960, 480, 435, 270},
    {"txtSetID(1)", Kind::TextBox, "Frame12", "1", 2280, 480, 555, 270},
    {"cmdChangeID", Kind::Button, "Frame12", QT_TRANSLATE_NOOP("Layout", "执行"),
     4080, 240, 1215, 495},
    {"cmdReadAdd", Kind::Button, "Frame12", QT_TRANSLATE_NOOP("Layout", "读地址"),
     4080, 840, 1215, 495},
    {"Label2(13)", Kind::Label, "Frame12", QT_TRANSLATE_NOOP("Layout", "地址值范围为：1-250"),
     360, 960, 3615, 255, RedText},

    {"Label1", Kind::Label, "Frame1", QT_TRANSLATE_NOOP("Layout", "发送命令:"),
     120, 240, 855, 255},
    {"txtCommand", Kind::TextBox, "Frame1", "", 960, 240, 4575, 315},
    {"Label7", Kind::Label, "Frame1", QT_TRANSLATE_NOOP("Layout", "接收命令:"),
     120, 600, 855, 255},
    {"txtState", Kind::MultiLine, "Frame1", "", 960, 600, 10935, 855},
};

// Each row gives the control, its name, and its description. Every control of the layout has a row
// here, and five more have one without being in the layout: the three lamps, lblStatus and
// cmdTools. The name is null where none is given, as for frames and most labels. Text boxes and
// lists all have one, because what they show is a value and not what they are. The cmdREAD buttons
// also need one: all three show the same caption, and only the name tells their rows apart. A new
// control in the layout should get its row here too.
const Access AccessTable[] = {
    {"Frame10", nullptr, QT_TRANSLATE_NOOP("Access", "读测量值时请求所用的设备地址、功能码、起始地址和数据长度")},
    {"Frame5", nullptr, QT_TRANSLATE_NOOP("Access", "选择传感器所接的串口和波特率")},
    {"Frame2", nullptr, QT_TRANSLATE_NOOP("Access", "最近读到的 pH 值、电极电压和 AD 值")},
    {"Frame6", nullptr, QT_TRANSLATE_NOOP("Access", "通讯状态指示灯和两个计数")},
    {"Frame7", nullptr, QT_TRANSLATE_NOOP("Access", "读出和写入传感器的标定参数")},
    {"Frame11", nullptr, QT_TRANSLATE_NOOP("Access", "单次读取、循环读取和停止")},
    {"Frame12", nullptr, QT_TRANSLATE_NOOP("Access", "查询或修改传感器的总线地址")},
    {"Frame1", nullptr, QT_TRANSLATE_NOOP("Access", "最近发送的请求和收到的字节，十六进制")},
    {"Label4", nullptr, QT_TRANSLATE_NOOP("Access", "程序名称")},

    {"Label8(0)", nullptr, QT_TRANSLATE_NOOP("Access", "设备地址框的标签")},
    {"txtStationID", QT_TRANSLATE_NOOP("Access", "设备地址"), QT_TRANSLATE_NOOP("Access", "读测量值时请求的设备地址，1 到 247")},
    {"Label8(3)", nullptr, QT_TRANSLATE_NOOP("Access", "功能码框的标签")},
    {"txtFunID", QT_TRANSLATE_NOOP("Access", "功能码"), QT_TRANSLATE_NOOP("Access", "读测量值时请求的 Modbus 功能码")},
    {"Label8(1)", nullptr, QT_TRANSLATE_NOOP("Access", "起始地址框的标签")},
    {"txtStartID", QT_TRANSLATE_NOOP("Access", "起始地址"), QT_TRANSLATE_NOOP("Access", "读测量值时请求的第一个寄存器")},
    {"Label8(2)", nullptr, QT_TRANSLATE_NOOP("Access", "数据长度框的标签")},
    {"txtDataLength", QT_TRANSLATE_NOOP("Access", "数据长度"), QT_TRANSLATE_NOOP("Access", "读测量值时请求的寄存器个数，1 到 7")},

    {"Label3", nullptr, QT_TRANSLATE_NOOP("Access", "串口列表的标签")},
    {"Combo1", QT_TRANSLATE_NOOP("Access", "串口号"), QT_TRANSLATE_NOOP("Access", "传感器所接的串口；打开列表时有设备的串口带绿点")},
    {"Label5(2)", nullptr, QT_TRANSLATE_NOOP("Access", "波特率列表的标签")},
    {"Combo2", QT_TRANSLATE_NOOP("Access", "波特率"), QT_TRANSLATE_NOOP("Access", "串口的波特率")},
    {"cmdCom", nullptr, QT_TRANSLATE_NOOP("Access", "保存串口和波特率，并按它们打开串口")},

    {"PictureShow", QT_TRANSLATE_NOOP("Access", "测量值面板"), QT_TRANSLATE_NOOP("Access", "pH 值、电极电压和 AD 值")},
    {"lblDanWei(2)", nullptr, QT_TRANSLATE_NOOP("Access", "pH 值框的标签")},
    {"txtValue(0)", QT_TRANSLATE_NOOP("Access", "pH 值"), QT_TRANSLATE_NOOP("Access", "最近读到的 pH 值")},
    {"lblDanWei(0)", nullptr, QT_TRANSLATE_NOOP("Access", "pH 值的单位")},
    {"lblDanWei(1)", nullptr, QT_TRANSLATE_NOOP("Access", "电压框的标签")},
    {"txtValue(1)", QT_TRANSLATE_NOOP("Access", "电压 (mV)"), QT_TRANSLATE_NOOP("Access", "最近读到的电极电压，单位 mV")},
    {"lblDanWei(10)", nullptr, QT_TRANSLATE_NOOP("Access", "电压的单位")},
    {"lblDanWei(5)", nullptr, QT_TRANSLATE_NOOP("Access", "AD 值框的标签")},
    {"txtValue(2)", QT_TRANSLATE_NOOP("Access", "AD 值"), QT_TRANSLATE_NOOP("Access", "最近读到的原始 AD 值")},
    {"txtValue(3)", QT_TRANSLATE_NOOP("Access", "第四值"), QT_TRANSLATE_NOOP("Access", "第四个测量值，在面板可见区域之外")},
    {"lblDanWei(7)", nullptr, QT_TRANSLATE_NOOP("Access", "第四值的标签，在面板可见区域之外")},
    {"lblDanWei(4)", QT_TRANSLATE_NOOP("Access", "第四值的单位"), QT_TRANSLATE_NOOP("Access", "第四值的单位，在面板可见区域之外")},

    {"Picture2", QT_TRANSLATE_NOOP("Access", "状态指示灯"), QT_TRANSLATE_NOOP("Access", "红：未连接或无应答；黄：等待应答；绿：收到应答"), true},
    {"imgNotConnected", QT_TRANSLATE_NOOP("Access", "红灯"), QT_TRANSLATE_NOOP("Access", "尚未通讯，或请求时串口未打开")},
    {"ImgYellow", QT_TRANSLATE_NOOP("Access", "黄灯"), QT_TRANSLATE_NOOP("Access", "请求已发出，等待应答")},
    {"imgConnected", QT_TRANSLATE_NOOP("Access", "绿灯"), QT_TRANSLATE_NOOP("Access", "收到应答，或写入帧已发出")},
    {"lblErrCounter", QT_TRANSLATE_NOOP("Access", "通讯事件数"), QT_TRANSLATE_NOOP("Access", "误码率：收到应答的通讯事件计数"), true},
    {"lblCounter", QT_TRANSLATE_NOOP("Access", "轮询次数"), QT_TRANSLATE_NOOP("Access", "测试统计：循环读取的轮询次数"), true},

    {"lblsetValue(0)", nullptr, QT_TRANSLATE_NOOP("Access", "标定参数第一行的名称")},
    {"txtsetValue(0)", QT_TRANSLATE_NOOP("Access", "量程缩放系数"), QT_TRANSLATE_NOOP("Access", "要写入或刚读出的量程缩放系数")},
    {"cmdREAD(0)", QT_TRANSLATE_NOOP("Access", "读出量程缩放系数"), QT_TRANSLATE_NOOP("Access", "从传感器读出量程缩放系数")},
    {"cmdSet(0)", QT_TRANSLATE_NOOP("Access", "写入量程缩放系数"), QT_TRANSLATE_NOOP("Access", "把框中的量程缩放系数写入传感器")},
    {"Label2(1)", nullptr, QT_TRANSLATE_NOOP("Access", "量程缩放系数的取值范围")},
    {"lblsetValue(1)", nullptr, QT_TRANSLATE_NOOP("Access", "标定参数第二行的名称")},
    {"txtsetValue(1)", QT_TRANSLATE_NOOP("Access", "中性偏移量"), QT_TRANSLATE_NOOP("Access", "要写入或刚读出的中性偏移量")},
    {"cmdREAD(1)", QT_TRANSLATE_NOOP("Access", "读出中性偏移量"), QT_TRANSLATE_NOOP("Access", "从传感器读出中性偏移量")},
    {"cmdSet(1)", QT_TRANSLATE_NOOP("Access", "设置中性偏移量"), QT_TRANSLATE_NOOP("Access", "把框中的中性偏移量写入传感器")},
    {"Label2(3)", nullptr, QT_TRANSLATE_NOOP("Access", "中性偏移量的取值范围")},
    {"lblsetValue(2)", nullptr, QT_TRANSLATE_NOOP("Access", "标定参数第三行的名称（不显示）")},
    {"txtsetValue(2)", QT_TRANSLATE_NOOP("Access", "碱性量程缩放系数"), QT_TRANSLATE_NOOP("Access", "碱性量程缩放系数（不显示）")},
    {"cmdREAD(2)", QT_TRANSLATE_NOOP("Access", "读出碱性量程缩放系数"), QT_TRANSLATE_NOOP("Access", "从传感器读出碱性量程缩放系数（不显示）")},
    {"cmdSet(2)", QT_TRANSLATE_NOOP("Access", "设置碱性量程缩放系数"), QT_TRANSLATE_NOOP("Access", "把碱性量程缩放系数写入传感器（不显示）")},
    {"Label2(6)", nullptr, QT_TRANSLATE_NOOP("Access", "碱性量程缩放系数的取值范围（不显示）")},

    {"Label8(4)", nullptr, QT_TRANSLATE_NOOP("Access", "定时时长框的标签")},
    {"txtTimerSet", QT_TRANSLATE_NOOP("Access", "定时时长 (ms)"), QT_TRANSLATE_NOOP("Access", "循环读取的间隔，单位毫秒")},
    {"comDoOnce", nullptr, QT_TRANSLATE_NOOP("Access", "读一次测量值")},
    {"cmdOneM", nullptr, QT_TRANSLATE_NOOP("Access", "按定时时长循环读取测量值")},
    {"cmdStopOnce", nullptr, QT_TRANSLATE_NOOP("Access", "停止循环读取")},

    {"Label2(7)", QT_TRANSLATE_NOOP("Access", "将地址"), QT_TRANSLATE_NOOP("Access", "地址修改：从当前地址改为新地址")},
    {"txtSetID(0)", QT_TRANSLATE_NOOP("Access", "当前地址"), QT_TRANSLATE_NOOP("Access", "传感器现在的地址")},
    {"txtSetID(1)", QT_TRANSLATE_NOOP("Access", "新地址"), QT_TRANSLATE_NOOP("Access", "要改成的地址")},
    {"cmdChangeID", QT_TRANSLATE_NOOP("Access", "执行地址修改"), QT_TRANSLATE_NOOP("Access", "把传感器的地址从当前地址改为新地址")},
    {"cmdReadAdd", nullptr, QT_TRANSLATE_NOOP("Access", "查询传感器现在的地址")},
    {"Label2(13)", nullptr, QT_TRANSLATE_NOOP("Access", "地址的取值范围")},

    {"Label1", nullptr, QT_TRANSLATE_NOOP("Access", "发送命令框的标签")},
    {"txtCommand", QT_TRANSLATE_NOOP("Access", "发送命令"), QT_TRANSLATE_NOOP("Access", "最近发送的请求帧，十六进制")},
    {"Label7", nullptr, QT_TRANSLATE_NOOP("Access", "接收命令框的标签")},
    {"txtState", QT_TRANSLATE_NOOP("Access", "接收命令"), QT_TRANSLATE_NOOP("Access", "最近收到的字节，十六进制")},

    {"lblStatus", QT_TRANSLATE_NOOP("Access", "状态栏"), QT_TRANSLATE_NOOP("Access", "最近一次操作的结果和连接的状态"), true},
    {"cmdTools", nullptr, QT_TRANSLATE_NOOP("Access", "通讯记录、查找传感器、趋势、电极检查、调试记录和语言")},
};

// Lists every box, list and button of the layout except txtValue(3), which lies outside the
// visible part of its panel and would take the focus out of sight. The order follows the work and
// not the layout: request settings, port, polling, measured values, calibration, address change,
// then the raw frames. The hidden controls of calibration row 2 are included at their place.
// cmdTools comes last and has no row in the layout, so find() returns null for it. The names are
// plain strings that the compiler does not check, so a renamed control has to be changed here as
// well.
const char* const TabOrder[] = {
    "txtStationID", "txtFunID", "txtStartID", "txtDataLength",
    "Combo1", "Combo2", "cmdCom",
    "txtTimerSet", "comDoOnce", "cmdOneM", "cmdStopOnce",
    "txtValue(0)", "txtValue(1)", "txtValue(2)",
    "txtsetValue(0)", "cmdREAD(0)", "cmdSet(0)",
    "txtsetValue(1)", "cmdREAD(1)", "cmdSet(1)",
    "txtsetValue(2)", "cmdREAD(2)", "cmdSet(2)",
    "txtSetID(0)", "txtSetID(1)", "cmdChangeID", "cmdReadAdd",
    "txtCommand", "txtState", "cmdTools",
};
// clang-format on

} // namespace

// The four numbers of a row are left, top, width and height, counted within the parent it names:
// txtValue(3) has its top at 6960 in a panel 4575 high, so it is clipped away. A parent other than
// frmMain always has its row before its children, so code that creates the controls in this order
// finds each parent already made; keep that when adding rows. Hidden rows are part of the span
// too. Texts marked for context "Layout" still have to be translated, while the unmarked ones,
// such as "COM4" or "mV", are the same in every language.
std::span<const Control> layout() {
    return Table;
}

// Has more rows than layout(), and in a similar but not guaranteed order, so match the two by
// control name and never by position.
std::span<const Access> access() {
    return AccessTable;
}

// Goes through the table from the top at each call. The result points into the table, so it must
// not be deleted, and it is null for a name without a row; the caller has to test it.
const Access* accessOf(const QString& name) {
    for (const Access& a : AccessTable) {
        // Control names are plain ASCII, so reading them as Latin-1 is exact. Case counts:
        // "ImgYellow" is found, "imgYellow" is not.
        if (name == QLatin1String(a.control))
            return &a;
    }
    return nullptr;
}

// Joins a control's name and its present value into one text, so "设备地址" with the value "2" gives
// "设备地址：2". The row passed must have a name: the many rows where it is null have nothing to put
// before the value.
QString valueName(const Access& access, const QString& value) {
    const QString name = QCoreApplication::translate("Access", access.name);
    // The joining text is itself translated, so a language can have its own colon or order. Both
    // parts go in with one arg() call; with two calls, a value that holds "%2" would be taken for
    // a place.
    return value.isEmpty() ? name
                           : QCoreApplication::translate("Access", "%1：%2").arg(name, value);
}

// Names only, without a check that such a control exists, so whoever looks them up must be ready
// for one that is not in the layout.
std::span<const char* const> tabOrder() {
    return TabOrder;
}

// Finds a layout row by exact name, and null if there is none. That includes names valid elsewhere
// in this code: "frmMain" is only ever a parent, and "lblStatus" and "cmdTools" appear only in the
// other tables. Each name has one row; of two equal ones the second would never be found.
const Control* find(const QString& name) {
    for (const Control& c : Table) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// The text a control starts with, in its source form: "txtTimerSet" gives "1000", but "cmdCom"
// gives the Chinese caption whatever language is in use. It therefore suits the boxes and lists,
// whose texts are values.
QString defaultText(const QString& name) {
    const Control* c = find(name);
    // Read as UTF-8, unlike the names, because captions hold Chinese. An unknown name gives a null
    // string and no error.
    return c ? QString::fromUtf8(c->text) : QString();
}

// The names COM1 to COM16, whatever ports the computer has. "COM4", the text Combo1 starts with,
// has to stay among them.
QStringList portItems() {
    QStringList items;
    // Counts from 1 up to and including 16, as there is no COM0 in the list; item i of the list is
    // therefore COM(i + 1).
    for (int i = 1; i <= 16; ++i)
        items << QStringLiteral("COM%1").arg(i);
    return items;
}

// Rates in ascending order, as text to match what Combo2 holds. Its starting text "19200" is the
// last of them and has to stay in the list.
QStringList rateItems() {
    return {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
            QStringLiteral("19200")};
}

} // namespace phcom::ctl
