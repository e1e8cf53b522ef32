/*
 * Builds the operator's message texts on demand. Each call looks up its Chinese source under the
 * translation context "Messages" and gets that source back when no translation is found. Values
 * are put in after the lookup, because the key is the template with its %1 and %2 still in place.
 * Nothing is cached, so a new call follows a language switch while a string already returned does
 * not.
 */
#include "form/messages.h"

#include <QCoreApplication>
#include <QDir>

namespace phcom::msg {

QString appTitle() {
    return QCoreApplication::translate("Messages", "phcom pH 传感器调试工具");
}
QString titleStartupError() {
    return QCoreApplication::translate("Messages", "KRVO系统出错提示");
}
QString titleSystemInfo() {
    return QCoreApplication::translate("Messages", "系统信息");
}
QString titleSystemNotice() {
    return QCoreApplication::translate("Messages", "系统提示");
}

QString portClosed() {
    return QCoreApplication::translate("Messages", "打开串口出错，请确定串口是否已被占用");
}
QString portCannotOpen(int port) {
    return QCoreApplication::translate("Messages", "请检查串口端口,串口端口%1无法打开!").arg(port);
}
// The adjacent literals form one translation key, so altering either line orphans its translation.
// Both values go into a single arg() call: a path that itself contains "%2" stays intact, whereas
// chained calls would replace it.
QString settingsDamaged(const QString& path, const QString& what) {
    return QCoreApplication::translate("Messages",
                                       "串口设置文件 %1 已损坏（%2），未使用。\n"
                                       "请选择端口和波特率，然后点击保存，以重写该文件。")
        .arg(QDir::toNativeSeparators(path), what);
}
QString choosePort() {
    return QCoreApplication::translate("Messages", "请选择端口");
}
QString portInUse() {
    return QCoreApplication::translate("Messages", "所选的串行端口已被其他设备所使用!");
}
QString settingsSaved() {
    return QCoreApplication::translate("Messages", "串口设置保存成功");
}
QString settingsSavedPortNotOpen(int port) {
    return QCoreApplication::translate("Messages", "串口设置保存成功，但串口端口%1无法打开!")
        .arg(port);
}
QString settingsNotSaved(const QString& reason) {
    return QCoreApplication::translate("Messages", "串口设置保存失败: %1").arg(reason);
}

QString noDevice(const QString& port) {
    return QCoreApplication::translate("Messages", "%1: 无此设备 (no device)").arg(port);
}

QString stationIdFormat() {
    return QCoreApplication::translate("Messages", "你输入的设备地址格式有误!");
}
QString functionFormat() {
    return QCoreApplication::translate("Messages", "你输入的功能码格式有误!");
}
QString dataLengthFormat() {
    return QCoreApplication::translate("Messages", "你输入的数据长度格式有误!");
}
QString startAddressFormat() {
    return QCoreApplication::translate("Messages", "你输入的起始地址格式有误!");
}
QString dataLengthRange() {
    return QCoreApplication::translate("Messages", "你输入的数据长度格式有误,正确的值应该为1-7!");
}

QString timerFormat() {
    return QCoreApplication::translate("Messages",
                                       "你输入的定时时长格式有误，应该为数字，值范围为100-60000!");
}
QString timerRange() {
    return QCoreApplication::translate("Messages",
                                       "你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
}

QString valueWrong() {
    return QCoreApplication::translate("Messages", "你输入的值有误!");
}
// As in settingsDamaged(), one arg() call keeps a "%2" typed by the operator literal. Entry "15"
// with range "0-14" gives "输入的值 15 超出范围 0-14。".
QString valueOutsideRange(const QString& entry, const QString& range) {
    return QCoreApplication::translate("Messages", "输入的值 %1 超出范围 %2。").arg(entry, range);
}
// Takes the number as finished text, so its formatting is up to the caller.
QString offsetWholeNumber(const QString& written) {
    return QCoreApplication::translate("Messages", "中性偏移量只能为整数，写入的将是 %1。")
        .arg(written);
}
// Only the question is translated here; the doubts go in as given. Doubts "A" and "B" give "A",
// "B" and the question on three lines, while an empty list still leaves a blank line above the
// question.
QString confirmWrite(const QStringList& doubts) {
    return doubts.join(QLatin1Char('\n')) + QLatin1Char('\n') +
           QCoreApplication::translate("Messages", "确定要写入吗？");
}

QString currentAddressFormat() {
    return QCoreApplication::translate("Messages", "你输入的原设备地址格式有误!");
}
QString targetAddressFormat() {
    return QCoreApplication::translate("Messages", "你输入的目标设备地址格式有误!");
}
QString currentAddressRange() {
    return QCoreApplication::translate("Messages", "请指定正确的设备地址，正确值范围为1-35");
}
QString targetAddressRange() {
    return QCoreApplication::translate("Messages", "请指定正确的设备地址，正确值范围为1-35!");
}

} // namespace phcom::msg
