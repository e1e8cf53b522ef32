#pragma once

#include "formstate.h"
#include "formview.h"
#include "frame.h"
#include "mscomm.h"

#include <QObject>
#include <functional>

namespace phcom {

// The request/reply cycle: the two orders of the send sequence and the reply handler.
// Nothing here waits for a reply: a request writes its frame and returns; the reply
// arrives later through MSComm1's communication event and is handed to the decoder of
// the pending reply kind CmdKind.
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

    Cycle(FormState& state, FormView& view, MSComm& comm, QObject* parent = nullptr);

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
    // check: green lamp and send, or red lamp and nothing sent, no message.
    void sendLast(qint16 kind, Frame head, int threshold, bool setRecLen);

    // The reply handler: the communication event of MSComm1.
    void MSComm1_OnComm();

    // What the reply handler does with the bytes one receive event took: the reply dump,
    // the decoder of the pending kind, the green lamp.
    void handleReceived(const QByteArray& received);

  private:
    void arm();
    void echo(const Frame& frame);

    FormState& st_;
    FormView& view_;
    MSComm& comm_;
    std::array<Decoder, 6> decoders_;
};

} // namespace phcom
