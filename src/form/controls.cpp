#include "form/controls.h"

#include <array>

namespace phcom::ctl {

QString txtValue(int index) {
    // Every reply names the value boxes: built once, not formatted at each call.
    static const std::array<QString, 4> boxes = {
        QStringLiteral("txtValue(0)"), QStringLiteral("txtValue(1)"), QStringLiteral("txtValue(2)"),
        QStringLiteral("txtValue(3)")};
    if (index >= 0 && index < int(boxes.size()))
        return boxes[std::size_t(index)];
    return QStringLiteral("txtValue(%1)").arg(index);
}
QString txtsetValue(int row) {
    return QStringLiteral("txtsetValue(%1)").arg(row);
}
QString cmdREAD(int row) {
    return QStringLiteral("cmdREAD(%1)").arg(row);
}
QString cmdSet(int row) {
    return QStringLiteral("cmdSet(%1)").arg(row);
}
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
// clang-format on

} // namespace

std::span<const Control> layout() {
    return Table;
}

const Control* find(const QString& name) {
    for (const Control& c : Table) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

QString defaultText(const QString& name) {
    const Control* c = find(name);
    return c ? QString::fromUtf8(c->text) : QString();
}

QStringList portItems() {
    QStringList items;
    for (int i = 1; i <= 16; ++i)
        items << QStringLiteral("COM%1").arg(i);
    return items;
}

QStringList rateItems() {
    return {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
            QStringLiteral("19200")};
}

} // namespace phcom::ctl
