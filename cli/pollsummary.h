#pragma once

#include "client/result.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <vector>

namespace phcom::cli {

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
    // The polls without an answer, missed ones included, in every poll due.
    double lossPercent() const;
    // The p-th percentile (0 to 100) of the answers' response times, interpolated between
    // neighbours; 0 without answers.
    double percentileMs(double p) const;
    double maxMs() const;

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
    std::vector<double> times_;
    qint64 losses_ = 0;
    qint64 goneMs_ = 0;       // outages that ended
    qint64 missedAtLoss_ = 0; // missed_ when the running outage began
    QElapsedTimer goneFor_;   // valid while the line is gone
};

} // namespace phcom::cli
