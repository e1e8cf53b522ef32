#pragma once

#include "client/result.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <vector>

namespace phcom::cli {

// Response times in memory that does not grow with their number: the first kExact kept as
// they are (percentiles exact), and beyond that all of them counted in bins 1 % wide from
// 0.01 ms to 1000 s (percentiles within 1 %, the least and the most still exact).
class TimeTally {
  public:
    static constexpr std::size_t kExact = 1024;

    void add(double ms);
    bool empty() const { return count_ == 0; }
    // The p-th percentile (0 to 100), interpolated between neighbours while exact; 0 when
    // empty.
    double percentile(double p) const;
    double max() const { return max_; }

  private:
    static std::size_t binOf(double ms);
    void count(double ms);

    std::vector<double> exact_;
    std::vector<qint64> bins_; // empty while exact_ holds them all
    qint64 count_ = 0;
    double min_ = 0;
    double max_ = 0;
};

// The tally of a run of polls: requests sent, answered (a usable reply), every other
// verdict by its word, the polls missed while the line was gone, the share lost, the
// response times of the answers, and how often and how long the line was gone.
class PollSummary {
  public:
    void add(const client::Result& r);

    // The line went away; it came back (returns that outage); a poll fell due while it was
    // gone, and no request went out.
    struct Outage {
        qint64 goneMs = 0;
        qint64 missed = 0;
    };
    void lineLost();
    Outage lineBack();
    void missed() { ++missed_; }

    qint64 sent() const { return sent_; }
    qint64 answered() const { return answered_; }
    qint64 missedPolls() const { return missed_; }
    // Verdicts other than ok by word (no-reply, crc, exception:04, noise, ...), answered
    // replies with noise or extra bytes included.
    const QMap<QString, qint64>& kinds() const { return kinds_; }
    qint64 losses() const { return losses_; }
    bool lineGone() const { return goneFor_.isValid(); }
    // The time the line was gone in all, the outage still running included.
    qint64 goneMs() const;
    // The polls without an answer, missed ones included, in every poll due (one cut short by
    // Ctrl-C is neither).
    double lossPercent() const;
    // The p-th percentile (0 to 100) of the answers' response times, interpolated between
    // neighbours; 0 without answers.
    double percentileMs(double p) const;
    double maxMs() const;

    // Requests that were on the wire when Ctrl-C ended the run (counted in sent()).
    qint64 interrupted() const { return interrupted_; }

    // 4 while the line is gone; else 0 when anything was answered, 3 when only bad replies
    // came, 2 when nothing came.
    int exitCode() const;

    // A few lines for a person; one object for --json (without answers, the response
    // times are "none", null in JSON).
    QString text() const;
    QJsonObject json() const;

  private:
    qint64 sent_ = 0;
    qint64 answered_ = 0;
    qint64 missed_ = 0;
    QMap<QString, qint64> kinds_;
    qint64 interrupted_ = 0;
    TimeTally times_;
    qint64 losses_ = 0;
    qint64 goneMs_ = 0;       // outages that ended
    qint64 missedAtLoss_ = 0; // missed_ when the running outage began
    QElapsedTimer goneFor_;   // valid while the line is gone
};

} // namespace phcom::cli
