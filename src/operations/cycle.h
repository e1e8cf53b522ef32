#pragma once

#include "client/judgement.h"
#include "form/formstate.h"
#include "form/formview.h"
#include "form/pacedview.h"
#include "operations/frame.h"
#include "operations/mscomm.h"
#include "operations/traffic.h"
#include "session/session.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace phcom {

// The request/reply cycle: the two orders of the send sequence and the reply handler.
// Nothing here waits for a reply: a request writes its frame and returns; the reply
// arrives later through MSComm1's communication event and is handed to the decoder of
// the pending reply kind CmdKind.
//
// Beside that, the link judges every request written (complete, CRC, address, function,
// exception, length, timed from the request's last byte handed to the driver, or no whole
// reply within its timeout); the cycle shows each judgement of the window's requests in the
// status line (red lamp on a timeout or an exception). An exception reply, which never
// reaches a read's threshold, is taken as soon as it is whole. Every judgement is counted in
// the link statistics, written to the traffic log and announced with judged().
class Cycle : public QObject {
    Q_OBJECT
  public:
    using Decoder = std::function<void(const QByteArray& received)>;

    // Pending reply kinds.
    enum Kind : qint16 {
        NoKind = 0,
        Measurement = 1,
        ParamRead = 2,
        ParamWrite = 3,
        Address = 5,
    };

    Cycle(FormState& state, FormView& view, MSComm& comm, session::Session& session,
          QObject* parent = nullptr);

    // The decoder that receive events go to while CmdKind is `kind`.
    void setDecoder(qint16 kind, Decoder decoder);

    // Check-first order (measurement read, parameter read), run after the caller's own
    // field tests and text clearing. With the port closed: message, red lamp, CommOK
    // cleared, nothing else, returns false. Otherwise yellow lamp, arming, the frame from
    // `build` (bytes 0 to 5, a byte that does not fit left 0) sealed, RecLen and the
    // threshold 2 x byte 5 + 5, CmdKind, send, echo; failing steps are passed over.
    bool sendCheckFirst(qint16 kind, const std::function<Frame()>& build);

    // Send-last order (parameter write, address change, address read): CmdKind and texts,
    // arming, the sealed frame, RecLen (when setRecLen), echo, the threshold, then the port
    // check: yellow lamp (a request waits) and send, or red lamp and nothing sent, no message.
    void sendLast(qint16 kind, Frame head, int threshold, bool setRecLen);

    // While on, the requests written are polls of cyclic reading.
    void markPoll(bool on) { pollNext_ = on; }

    // The view's pace, when the view paints the readings of fast polling at the eye's pace:
    // what a poll's reply and judgement change is then held as one batch, settled when the
    // poll is judged. Everything else is painted as it comes.
    void setPace(PacedView* pace) { pace_ = pace; }
    PacedView* pace() const { return pace_; }

    // The status line. A result of what the operator asked for (a read, a write, the address)
    // stays in sight for kResultHoldMs even while polling goes on, and goes to the traffic view;
    // the state of polling and of the link is shown when no result is held, else once the
    // hold ends.
    static constexpr int kResultHoldMs = 5000;
    void showResult(const FormView::StatusText& text, Tone tone);
    void showState(const FormView::StatusText& text, Tone tone);
    // A result beside the reply's verdict (a write confirmed, the address taken): held in the
    // status line as showResult() and written to the traffic view.
    void report(const FormView::StatusText& text, Tone tone);

    // The reply handler: the communication event of MSComm1.
    void MSComm1_OnComm();

    // What the reply handler does with the bytes one receive event took: the reply dump and
    // the decoder of the pending kind. The lamp is the judgement's: green only for a valid
    // reply, red for any other or none, yellow while a request waits.
    void handleReceived(const QByteArray& received);

    // The serial control the cycle drives, and through it the link.
    MSComm& comm() { return comm_; }

    // Whether a request written is still waiting for its reply (within its timeout).
    bool awaiting() const { return awaiting_; }
    // Whether `received` (what one receive event took) is a valid reply to the last request
    // written, byte for byte: nothing before it, nothing after it.
    bool validReply(const QByteArray& received) const;
    // How long the pending request waits for its reply, by the line rate and the length of
    // the reply it asks for (modbus::replyTimeout).
    std::chrono::milliseconds replyTimeout() const;
    // The line rate the port is set to (9600 when the settings hold none).
    int baud() const;

    const LinkStats& stats() const { return stats_; }
    LinkStats& stats() { return stats_; }
    void resetStats();
    const TrafficLog& traffic() const { return traffic_; }
    void clearTraffic() { traffic_.clear(); }

    // Shows the statistics in the counters' tooltips: at once when `now`, else at most twice a
    // second (polling at 50 ms need not rebuild them twenty times a second).
    void showStats(bool now = true);

  signals:
    // A request of the window's has been judged: its reply taken in, or its timeout passed.
    // The event's result says poll only for the poll that was waiting, not one cut short.
    void judged(const phcom::session::Event& event);
    // An entry has been added to the traffic log.
    void trafficAdded(const phcom::TrafficEntry& entry);

  private:
    void arm();
    void echo(const Frame& frame);
    void begin(const Frame& frame);
    // The link has judged an exchange of the window's; `latest`: the one begun last, not one
    // that a newer request cut short.
    void onJudged(session::Event event, bool latest);
    // How the window's request of `kind` goes over the link.
    client::Send sendOf(qint16 kind, const Frame& frame) const;
    void log(TrafficEntry::Kind kind, const QByteArray& bytes, const QString& verdict = {},
             double ms = -1, Outcome outcome = Outcome::Ok);
    // Shows `text` now, or once the result held in the status line has been in sight.
    void showUnlessHeld(const FormView::StatusText& text, Tone tone);
    // How the link stands, in the status line and the traffic view.
    void onLinkChanged(const client::LinkStatus& status);

    FormState& st_;
    FormView& view_;
    MSComm& comm_;
    session::Session& session_;
    PacedView* pace_ = nullptr;
    std::array<Decoder, 6> decoders_;

    bool awaiting_ = false;
    Frame request_{};
    quint64 begun_ = 0;              // requests written
    bool taken_ = false;             // a receive event has taken bytes since the pending request
    int framingRun_ = 0;             // framing errors since the last valid reply
    bool pollNext_ = false;          // markPoll()
    bool pollPending_ = false;       // the request waiting is a poll
    QTimer resultHold_;              // a result of the operator's is in sight
    FormView::StatusText heldState_; // the state to show when the hold ends
    Tone heldTone_ = Tone::Note;
    client::LinkState lastState_ = client::LinkState::Closed;
    QElapsedTimer statsShown_;
    LinkStats stats_;
    TrafficLog traffic_;
};

} // namespace phcom
