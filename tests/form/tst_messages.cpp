// Every text a message box shows, byte for byte: the one place that pins them. The other
// tests compare against the functions of messages.h.

#include "form/messages.h"

#include <QTest>

using namespace phcom;

// Compares what the functions of msg return with literals written out here. A single table holds
// all the cases: the data slot calls each function while it builds the rows, and texts() then
// compares one result at a time as UTF-8. Functions with parameters get sample arguments, so their
// rows also pin where the argument lands in the sentence.
class tst_messages : public QObject {
    Q_OBJECT
  private slots:
    void texts_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("utf8");
        // The expected text stays a byte array taken straight from the literal, so this source has
        // to be saved and compiled as UTF-8.
        const auto row = [](const char* name, const QString& shown, const char* utf8) {
            QTest::newRow(name) << shown << QByteArray(utf8);
        };
        row("appTitle", msg::appTitle(), "phcom pH 传感器调试工具");
        row("titleStartupError", msg::titleStartupError(), "KRVO系统出错提示");
        row("titleSystemInfo", msg::titleSystemInfo(), "系统信息");
        row("titleSystemNotice", msg::titleSystemNotice(), "系统提示");
        row("portClosed", msg::portClosed(), "打开串口出错，请确定串口是否已被占用");
        // A number of three digits shows that the port is put in whole and without padding.
        row("portCannotOpen", msg::portCannotOpen(300), "请检查串口端口,串口端口300无法打开!");
        // The sign is kept: -4 appears as it is, not as 4 or as an empty place.
        row("portCannotOpen, negative", msg::portCannotOpen(-4),
            "请检查串口端口,串口端口-4无法打开!");
        row("choosePort", msg::choosePort(), "请选择端口");
        row("portInUse", msg::portInUse(), "所选的串行端口已被其他设备所使用!");
        row("settingsSaved", msg::settingsSaved(), "串口设置保存成功");
        row("settingsSavedPortNotOpen", msg::settingsSavedPortNotOpen(4),
            "串口设置保存成功，但串口端口4无法打开!");
        row("settingsNotSaved", msg::settingsNotSaved(QStringLiteral("disk full")),
            "串口设置保存失败: disk full");
        row("noDevice", msg::noDevice(QStringLiteral("COM5")), "COM5: 无此设备 (no device)");
        row("stationIdFormat", msg::stationIdFormat(), "你输入的设备地址格式有误!");
        row("functionFormat", msg::functionFormat(), "你输入的功能码格式有误!");
        row("dataLengthFormat", msg::dataLengthFormat(), "你输入的数据长度格式有误!");
        row("startAddressFormat", msg::startAddressFormat(), "你输入的起始地址格式有误!");
        row("dataLengthRange", msg::dataLengthRange(),
            "你输入的数据长度格式有误,正确的值应该为1-7!");
        row("timerFormat", msg::timerFormat(),
            "你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
        row("timerRange", msg::timerRange(),
            "你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
        row("valueWrong", msg::valueWrong(), "你输入的值有误!");
        // Two different arguments, so that swapping value and range would fail.
        row("valueOutsideRange",
            msg::valueOutsideRange(QStringLiteral("9"), QStringLiteral("0-250")),
            "输入的值 9 超出范围 0-250。");
        row("offsetWholeNumber", msg::offsetWholeNumber(QStringLiteral("2")),
            "中性偏移量只能为整数，写入的将是 2。");
        // Each line of the list ends with a newline, the last one too, which puts the question on
        // a line of its own.
        row("confirmWrite", msg::confirmWrite({QStringLiteral("a"), QStringLiteral("b")}),
            "a\nb\n确定要写入吗？");
        row("currentAddressFormat", msg::currentAddressFormat(), "你输入的原设备地址格式有误!");
        row("targetAddressFormat", msg::targetAddressFormat(), "你输入的目标设备地址格式有误!");
        // Differs from targetAddressRange by the missing exclamation mark at the end alone, so the
        // two texts cannot be exchanged.
        row("currentAddressRange", msg::currentAddressRange(),
            "请指定正确的设备地址，正确值范围为1-35");
        row("targetAddressRange", msg::targetAddressRange(),
            "请指定正确的设备地址，正确值范围为1-35!");
    }
    void texts() {
        QFETCH(QString, shown);
        QFETCH(QByteArray, utf8);
        // Comparing bytes makes full-width and ASCII punctuation differ, which are easily confused
        // by eye.
        QCOMPARE(shown.toUtf8(), utf8);
    }
};

QTEST_GUILESS_MAIN(tst_messages)
#include "tst_messages.moc"
