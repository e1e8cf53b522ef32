/*
 * Reduces a parsed reply to a single outcome, then words and counts it. judge() fills a Judgement
 * from the parser's view and the request; the status line, the short outcome word and LinkStats
 * all work from that Judgement and do not look at the bytes again. The outcome decides which other
 * fields a text uses, and whether the elapsed time counts as a response time.
 */
#include "link/judgement.h"

#include <QCoreApplication>
#include <algorithm>

namespace phcom {

using modbus::ReplyView;
using Verdict = ReplyView::Verdict;

Judgement judge(const ReplyView& view, const modbus::Request& request,
                std::chrono::microseconds elapsed) {
    Judgement j;
    j.elapsed = elapsed;
    j.expected = view.expected;
    // Bytes that really came, noise included. A whole reply adds its surplus; a partial one
    // subtracts what is missing: a length of 25 with 20 missing and no noise gives 5.
    j.received =
        view.noise + (view.complete ? view.length + view.extra : view.length - view.missing);
    j.noise = view.noise;
    j.address = view.address;
    j.expectedAddress = request[0];
    j.function = view.function;
    j.expectedFunction = request[1];
    j.exceptionCode = view.exceptionCode;
    switch (view.verdict) {
    case Verdict::Incomplete:
        // Noise alone makes received greater than 0, so it is judged Short and not NoReply.
        j.outcome = j.received == 0 ? Outcome::NoReply : Outcome::Short;
        break;
    case Verdict::BadCrc:
        j.outcome = Outcome::BadCrc;
        break;
    case Verdict::OtherAddress:
        j.outcome = Outcome::OtherAddress;
        break;
    case Verdict::OtherFunction:
        j.outcome = Outcome::OtherFunction;
        break;
    case Verdict::Exception:
        j.outcome = Outcome::Exception;
        break;
    case Verdict::UnexpectedLength:
        // The frame is whole but not of the length the request calls for, so its own length
        // decides between the two.
        j.outcome = view.length < view.expected ? Outcome::Short : Outcome::Long;
        break;
    case Verdict::Ok:
        // Noise in front outranks surplus behind: one byte before and two after give Noise. Ok
        // needs both to be 0.
        j.outcome = view.noise > 0 ? Outcome::Noise : view.extra > 0 ? Outcome::Long : Outcome::Ok;
        break;
    }
    return j;
}

// Codes without a case, 0x07 and 0x09 among them, get the default text, so the result is never
// empty.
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
    default:
        return QCoreApplication::translate("Status", "未定义的异常");
    }
}

namespace {
// Padded to two digits: 10 becomes "0A".
QString hexByte(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}
// Microseconds to milliseconds with one decimal: 12345 gives "12.3".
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
    case Outcome::NoReply:
        // Returns early because its time is the wait that ran out; the shared ending below would
        // call it a response time.
        return QCoreApplication::translate("Status", "无应答（已等待 %1 ms）").arg(ms(j.elapsed));
    }
    // The two-argument arg() fills both markers in one pass, so a percent sign inside the verdict
    // is not taken for a marker.
    return QCoreApplication::translate("Status", "%1，响应时间 %2 ms").arg(verdict, ms(j.elapsed));
}

// These words are not translated, unlike the status texts, so they stay the same in every
// language. An exception carries its code, as in "exception:02".
QString outcomeWord(const Judgement& j) {
    switch (j.outcome) {
    case Outcome::Ok:
        return QStringLiteral("ok");
    case Outcome::BadCrc:
        return QStringLiteral("crc");
    case Outcome::OtherAddress:
        return QStringLiteral("address");
    case Outcome::OtherFunction:
        return QStringLiteral("function");
    case Outcome::Exception:
        return QStringLiteral("exception:") + hexByte(j.exceptionCode);
    case Outcome::Short:
        return QStringLiteral("short");
    case Outcome::Long:
        return QStringLiteral("long");
    case Outcome::Noise:
        return QStringLiteral("noise");
    case Outcome::NoReply:
        return QStringLiteral("no-reply");
    }
    return {};
}

// Adds one to exactly one counter per judgement. requests, lineErrors and held are not touched
// here, so a caller has to keep them itself.
void LinkStats::count(const Judgement& j) {
    switch (j.outcome) {
    case Outcome::Ok:
        ++valid;
        break;
    case Outcome::BadCrc:
        ++crcErrors;
        break;
    case Outcome::OtherAddress:
        ++wrongAddress;
        break;
    case Outcome::Exception:
        ++exceptions;
        break;
    case Outcome::NoReply:
        ++noReply;
        return; // no response time
    // Takes OtherFunction, Short, Long and Noise, which do have a response time.
    default:
        ++otherFaults;
        break;
    }
    const double t = double(j.elapsed.count()) / 1000.0;
    // While the window fills, nextSlot moves in step with push_back() and wraps to 0 on the last
    // one. From then on it points at the oldest time, which is overwritten.
    if (responseMs.size() < kResponseWindow)
        responseMs.push_back(t);
    else
        responseMs[nextSlot] = t;
    nextSlot = (nextSlot + 1) % kResponseWindow;
    // Covers all times counted, not just the window, so the maximum can be larger than any time
    // the median is taken from.
    longestMs = std::max(longestMs, t);
}

double LinkStats::medianMs() const {
    if (responseMs.empty())
        return 0;
    // Works on a copy because nth_element() reorders, and the ring relies on the order of
    // responseMs.
    std::vector<double> sorted = responseMs;
    const auto mid = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), mid, sorted.end());
    if (sorted.size() % 2)
        return *mid;
    const double upper = *mid;
    // nth_element() leaves nothing greater than *mid before it, so the largest there is the lower
    // middle value. For 10, 40, 20, 30 the upper is 30, the lower 20 and the median 25.
    const double lower = *std::max_element(sorted.begin(), mid);
    return (lower + upper) / 2;
}

double LinkStats::maxMs() const {
    return longestMs;
}

// Each arg() fills the lowest marker left, so the calls must stay in the order of the markers.
QString LinkStats::summary() const {
    return QCoreApplication::translate("Status",
                                       "请求 %1，有效应答 %2，CRC错误 %3，地址不符 %4，异常 %5，"
                                       "其他错误 %6，无应答 %7，线路错误 %8，等待中跳过 %9\n"
                                       "响应时间：中位数 %10 ms，最大 %11 ms")
        .arg(requests)
        .arg(valid)
        .arg(crcErrors)
        .arg(wrongAddress)
        .arg(exceptions)
        .arg(otherFaults)
        .arg(noReply)
        .arg(lineErrors)
        .arg(held)
        .arg(medianMs(), 0, 'f', 1)
        .arg(maxMs(), 0, 'f', 1);
}

} // namespace phcom
