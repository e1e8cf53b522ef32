/*
 * Counts the outcome of the polls in a run and turns the counts into an exit code, a text for a
 * person or a JSON object. Results pass through PollSummary::add, which hands the response times
 * of usable replies to a TimeTally. lineLost and lineBack come in pairs around an outage, and
 * goneFor_ is both its clock and the mark that it is running. text, json and exitCode only read
 * this state, so they can be called in the middle of a run.
 */
#include "cli/pollsummary.h"

#include "cli/options.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace phcom::cli {

void TimeTally::add(double ms) {
    min_ = count_ == 0 ? ms : std::min(min_, ms);
    max_ = count_ == 0 ? ms : std::max(max_, ms);
    ++count_;
    // bins_ is never empty again once filled, so its emptiness tells add and percentile which form
    // holds the times; the 1025th time makes the switch.
    if (bins_.empty() && exact_.size() < kExact) {
        exact_.push_back(ms);
        return;
    }
    if (bins_.empty()) { // from now on in bins, the exact ones too
        // The largest double is clamped to 1e6 ms, whose bin is the last: log(1e8) / log(1.01) is
        // about 1851.3, so there are 1852 bins.
        bins_.assign(binOf(std::numeric_limits<double>::max()) + 1, 0);
        for (double v : exact_)
            ++bins_[binOf(v)];
        exact_.clear();
        exact_.shrink_to_fit();
    }
    ++bins_[binOf(ms)];
}

namespace {
constexpr double kLeastBinMs = 0.01;
constexpr double kMostBinMs = 1e6;
const double kBinRatio = std::log(1.01);
} // namespace

std::size_t TimeTally::binOf(double ms) {
    // Clamping first keeps zero and negative times away from the logarithm and the index in range;
    // 1 ms gives about 462.8 and falls in bin 462.
    const double v = std::clamp(ms, kLeastBinMs, kMostBinMs);
    return std::size_t(std::floor(std::log(v / kLeastBinMs) / kBinRatio));
}

double TimeTally::percentile(double p) const {
    if (count_ == 0)
        return 0;
    // A zero-based place among the sorted times: for 10, 20, 30 and 40 ms the median is at 1.5, so
    // 20 + 0.5 * 10 = 25 ms.
    const double pos = std::clamp(p, 0.0, 100.0) / 100.0 * double(count_ - 1);
    if (bins_.empty()) {
        std::vector<double> sorted = exact_;
        std::sort(sorted.begin(), sorted.end());
        const auto below = std::size_t(std::floor(pos));
        const auto above = std::min(below + 1, sorted.size() - 1);
        return sorted[below] + (pos - double(below)) * (sorted[above] - sorted[below]);
    }
    const auto rank = qint64(std::llround(pos));
    qint64 seen = 0;
    // The first bin whose running total passes the rank holds it; the clamp keeps the bin's middle
    // from lying outside the times measured.
    for (std::size_t i = 0; i < bins_.size(); ++i) {
        seen += bins_[i];
        if (seen > rank) // the middle of the bin, on the log scale
            return std::clamp(kLeastBinMs * std::exp((double(i) + 0.5) * kBinRatio), min_, max_);
    }
    return max_;
}

void PollSummary::add(const client::Result& r) {
    ++sent_;
    if (r.cancelled) {
        ++interrupted_;
        return;
    }
    const QString word = r.word();
    // A usable reply can have a word other than ok and then counts both here and in answered_.
    if (word != QLatin1String("ok"))
        ++kinds_[word];
    if (r.usable()) {
        ++answered_;
        if (const auto ms = r.responseMs())
            times_.add(*ms);
    }
}

void PollSummary::lineLost() {
    ++losses_;
    missedAtLoss_ = missed_;
    goneFor_.start();
}

PollSummary::Outage PollSummary::lineBack() {
    if (!lineGone())
        return {};
    // The clock is read before invalidate ends the outage; after that goneMs() finds this span in
    // goneMs_ alone and does not count it twice.
    const Outage o{goneFor_.elapsed(), missed_ - missedAtLoss_};
    goneMs_ += o.goneMs;
    goneFor_.invalidate();
    return o;
}

qint64 PollSummary::goneMs() const {
    return goneMs_ + (lineGone() ? goneFor_.elapsed() : 0);
}

double PollSummary::lossPercent() const {
    // With 10 sent, 1 interrupted, 3 missed and 8 answered, 12 were due and 4 lost, which is 33.3
    // %.
    const qint64 due = sent_ - interrupted_ + missed_;
    return due == 0 ? 0.0 : 100.0 * double(due - answered_) / double(due);
}

double PollSummary::percentileMs(double p) const {
    return times_.percentile(p);
}

double PollSummary::maxMs() const {
    return times_.max();
}

int PollSummary::exitCode() const {
    // Tested first, so earlier answers do not hide that the line is gone.
    if (lineGone())
        return kPortError;
    if (answered_ > 0)
        return kDone;
    const bool bytesCame = std::any_of(kinds_.keyBegin(), kinds_.keyEnd(), [](const QString& k) {
        return k != QLatin1String("no-reply") && k != QLatin1String("port-error");
    });
    return bytesCame ? kBadReply : kNoReply;
}

QString PollSummary::text() const {
    const auto t = [](const char* s) { return QCoreApplication::translate("phcom-cli", s); };
    QStringList kinds;
    for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it)
        kinds << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    const QString loss = QString::number(lossPercent(), 'f', 1);
    QString s = losses_ == 0
                    ? t("sent %1, answered %2, loss %3 %\n").arg(sent_).arg(answered_).arg(loss)
                    : t("sent %1, answered %2, missed %3, loss %4 %\n")
                          .arg(sent_)
                          .arg(answered_)
                          .arg(missed_)
                          .arg(loss);
    s += t("errors: %1\n").arg(kinds.isEmpty() ? t("none") : kinds.join(u", "));
    if (interrupted_ > 0)
        s += t("interrupted: %1 request on the wire at Ctrl-C, no reply taken\n").arg(interrupted_);
    if (losses_ > 0)
        s += t("line lost: %1, gone %2 s in all, polls missed meanwhile: %3\n")
                 .arg(losses_)
                 .arg(double(goneMs()) / 1000.0, 0, 'f', 1)
                 .arg(missed_);
    if (times_.empty())
        return s + t("response time: none (nothing answered)");
    s += t("response time: median %1 ms, p99 %2 ms, max %3 ms")
             .arg(percentileMs(50), 0, 'f', 1)
             .arg(percentileMs(99), 0, 'f', 1)
             .arg(maxMs(), 0, 'f', 1);
    return s;
}

QJsonObject PollSummary::json() const {
    QJsonObject kinds;
    for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it)
        kinds.insert(it.key(), it.value());
    return {{"sent", sent_},
            {"answered", answered_},
            {"missed", missed_},
            {"loss_percent", lossPercent()},
            {"errors", kinds},
            {"median_ms", times_.empty() ? QJsonValue() : percentileMs(50)},
            {"p99_ms", times_.empty() ? QJsonValue() : percentileMs(99)},
            {"max_ms", times_.empty() ? QJsonValue() : maxMs()},
            {"interrupted", interrupted_},
            {"line_lost", losses_},
            {"gone_ms", goneMs()}};
}

} // namespace phcom::cli
