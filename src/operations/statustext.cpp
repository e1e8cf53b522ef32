/*
 * Puts judgements, link counters and a stopped journal into translated words. Each text is looked
 * up in the "Status" context at the moment of the call, so a text already built keeps its
 * language. statusText() forms a verdict from the fields that belong to the outcome and adds the
 * response time once at the end; the helpers in the unnamed namespace format its bytes, times and
 * drop reasons.
 */
#include "operations/statustext.h"

#include <QCoreApplication>

namespace phcom {

QString exceptionMeaning(std::uint8_t code) {
    switch (code) {
    case 0x01:
        return QCoreApplication::translate("Status", "非法功能码");
    case 0x02:
        return QCoreApplication::translate("Status", "非法数据地址");
    case 0x03:
        return QCoreApplication::translate("Status", "非法数据值");
    case 0x04:
        return QCoreApplication::translate("Status", "从站设备故障");
    case 0x05:
        return QCoreApplication::translate("Status", "已确认，正在处理");
    case 0x06:
        return QCoreApplication::translate("Status", "从站设备忙");
    case 0x08:
        return QCoreApplication::translate("Status", "存储奇偶校验错误");
    case 0x0A:
        return QCoreApplication::translate("Status", "网关路径不可用");
    case 0x0B:
        return QCoreApplication::translate("Status", "网关目标设备无响应");
    // Codes without a case, such as 0x07 and 0x09, end here, so the caller has a text to show for
    // any byte.
    default:
        return QCoreApplication::translate("Status", "未定义的异常");
    }
}

namespace {
QString hexByte(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}
// Why the network dropped what came, from the judgement's word.
QString droppedMeaning(const QString& why) {
    if (why == QLatin1String("transaction"))
        return QCoreApplication::translate("Status", "事务号不属于本次请求");
    if (why == QLatin1String("protocol"))
        return QCoreApplication::translate("Status", "不是 Modbus TCP 报文");
    // Any word other than the two above, an empty one included, is told as a bad length.
    return QCoreApplication::translate("Status", "报文长度无效");
}
// Dividing as double keeps the fraction: 12340 microseconds give "12.3".
QString ms(std::chrono::microseconds t) {
    return QString::number(double(t.count()) / 1000.0, 'f', 1);
}
} // namespace

QString statusText(const Judgement& j) {
    QString verdict;
    switch (j.outcome) {
    case Outcome::Ok:
        verdict = QCoreApplication::translate("Status", "应答正确");
        break;
    case Outcome::BadCrc:
        verdict = QCoreApplication::translate("Status", "应答CRC校验错误");
        break;
    case Outcome::OtherAddress:
        verdict = QCoreApplication::translate("Status", "应答来自其他地址 %1（应为 %2）")
                      .arg(j.address)
                      .arg(j.expectedAddress);
        break;
    case Outcome::OtherFunction:
        verdict = QCoreApplication::translate("Status", "应答功能码不符 %1（应为 %2）")
                      .arg(hexByte(j.function), hexByte(j.expectedFunction));
        break;
    case Outcome::Exception:
        verdict = QCoreApplication::translate("Status", "设备返回异常 %1：%2")
                      .arg(hexByte(j.exceptionCode), exceptionMeaning(j.exceptionCode));
        break;
    case Outcome::Short:
        verdict = QCoreApplication::translate("Status", "应答过短：收到 %1 字节，应为 %2 字节")
                      .arg(j.received)
                      .arg(j.expected);
        break;
    case Outcome::Long:
        verdict = QCoreApplication::translate("Status", "应答过长：收到 %1 字节，应为 %2 字节")
                      .arg(j.received)
                      .arg(j.expected);
        break;
    case Outcome::Noise:
        verdict = QCoreApplication::translate("Status", "应答前有 %1 个多余字节").arg(j.noise);
        break;
    // Returns at once, since this text already holds the time waited and there is no response time
    // to add.
    case Outcome::NoReply:
        return QCoreApplication::translate("Status", "无应答（已等待 %1 ms）").arg(ms(j.elapsed));
    case Outcome::Dropped:
        verdict =
            QCoreApplication::translate("Status", "应答已丢弃：%1").arg(droppedMeaning(j.dropped));
        break;
    }
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a place marker inside the verdict would be replaced too.
    return QCoreApplication::translate("Status", "%1，响应时间 %2 ms").arg(verdict, ms(j.elapsed));
}

QString journalStoppedText(const QString& cause) {
    return QCoreApplication::translate("Status", "会话日志已停止写入：%1。本次会话仍记在内存中，"
                                                 "关闭窗口前请生成调试记录")
        .arg(cause);
}

// Each arg() call fills the lowest-numbered place left, so the calls must stay in the order of the
// numbers, whatever order a translation puts the places in. "%10" is read as ten, not as "%1" and
// a zero.
QString statsSummary(const LinkStats& s) {
    return QCoreApplication::translate("Status",
                                       "请求 %1，有效应答 %2，CRC错误 %3，地址不符 %4，异常 %5，"
                                       "其他错误 %6，无应答 %7，线路错误 %8，等待中跳过 %9\n"
                                       "响应时间：中位数 %10 ms，最大 %11 ms")
        .arg(s.requests)
        .arg(s.valid)
        .arg(s.crcErrors)
        .arg(s.wrongAddress)
        .arg(s.exceptions)
        .arg(s.otherFaults)
        .arg(s.noReply)
        .arg(s.lineErrors)
        .arg(s.held)
        .arg(s.medianMs(), 0, 'f', 1)
        .arg(s.maxMs(), 0, 'f', 1);
}

} // namespace phcom
