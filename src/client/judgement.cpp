/*
 * Turns a reply that is already parsed into one verdict, and verdicts into words and running
 * counts. judge() copies sizes and codes out of the view and picks the outcome, outcomeWord()
 * renders it as text, and LinkStats::count() sorts it into a counter and a ring of response times.
 * medianMs() reads that ring, maxMs() a separate running maximum.
 */
#include "client/judgement.h"

#include <algorithm>

namespace phcom {

using modbus::ReplyView;
using Verdict = ReplyView::Verdict;

Judgement judge(const ReplyView& view, const modbus::Request& request,
                std::chrono::microseconds elapsed) {
    Judgement j;
    j.elapsed = elapsed;
    j.expected = view.expected;
    // For an incomplete view, length is what the frame needs, so the missing bytes come off: 2
    // noise bytes and a frame of 19 lacking 4 make 17.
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
        // Noise counts as received, so a try that brought only stray bytes is Short, not NoReply.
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
        j.outcome = view.length < view.expected ? Outcome::Short : Outcome::Long;
        break;
    case Verdict::Ok:
        // Noise wins over extra bytes: a good reply with both is judged Noise.
        j.outcome = view.noise > 0 ? Outcome::Noise : view.extra > 0 ? Outcome::Long : Outcome::Ok;
        break;
    }
    return j;
}

namespace {
QString hexByte(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}
} // namespace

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
    case Outcome::Dropped:
        return QStringLiteral("dropped:") + j.dropped;
    }
    return {};
}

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
        // Here elapsed is only the time waited and would pull the median towards the timeout.
        return; // no response time
    default:
        ++otherFaults;
        break;
    }
    const double t = double(j.elapsed.count()) / 1000.0;
    if (responseMs.size() < kResponseWindow)
        responseMs.push_back(t);
    else
        responseMs[nextSlot] = t;
    // Advances while the ring is still filling too, so after entry 1024 it is back at 0, the
    // oldest slot, which entry 1025 overwrites.
    nextSlot = (nextSlot + 1) % kResponseWindow;
    longestMs = std::max(longestMs, t);
}

double LinkStats::medianMs() const {
    if (responseMs.empty())
        return 0;
    std::vector<double> sorted = responseMs;
    const auto mid = sorted.begin() + std::ptrdiff_t(sorted.size() / 2);
    std::nth_element(sorted.begin(), mid, sorted.end());
    if (sorted.size() % 2)
        return *mid;
    // nth_element leaves nothing larger before mid, so the largest value there is the lower
    // middle: for 10, 12, 20, 30 mid holds 20, lower is 12 and the median 16.
    const double upper = *mid;
    const double lower = *std::max_element(sorted.begin(), mid);
    return (lower + upper) / 2;
}

double LinkStats::maxMs() const {
    return longestMs;
}

} // namespace phcom
