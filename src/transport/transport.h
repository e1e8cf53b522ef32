#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace phcom {

// A byte stream to a sensor: it opens, writes, delivers what arrives, and reports line errors
// and loss with their cause. The client above it knows nothing of the medium: a serial line,
// or a network socket carrying the same RTU frames. A transport whose medium frames requests
// otherwise (Modbus TCP's 7-byte header in place of the CRC) translates at its edge: it takes
// RTU frames to write and delivers what arrives as RTU frames, so that every reply is judged
// the same way.
//
// Signals are emitted from the event loop, never from inside open(), write() or close().
class Transport : public QObject {
    Q_OBJECT
  public:
    // Why an open failed.
    enum class OpenFailure {
        None,             // the last open succeeded, or none was tried
        NoDevice,         // nothing stands for the target, or it is missing
        Busy,             // another program holds it
        PermissionDenied, // this user may not open it
        SettingsRefused,  // the device does not take the line settings
        Other,
    };
    struct OpenError {
        OpenFailure reason = OpenFailure::None;
        QString device; // what was tried (a device path); empty when the target names none
        QString detail; // the system's own words, when it gave any
    };

    // What the line reports besides bytes: receive errors counted by the driver, and changes
    // of the modem lines. A pseudo-terminal reports none.
    enum class LineEvent { Break, Frame, Overrun, RxOver, Parity, Cts, Dsr, Cd };

    using QObject::QObject;
    ~Transport() override = default;

    // Opens the target the transport was set up for. Returns true; on failure returns false,
    // leaves it closed, and lastOpenError() says why.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual const OpenError& lastOpenError() const = 0;

    // Hands `bytes` to the medium in order, at once (not on the next turn of the loop).
    // Returns false when closed or when the write fails.
    virtual bool write(const QByteArray& bytes) = 0;
    // Whether everything written has left our buffers for the driver or the socket.
    virtual bool allWritten() const = 0;
    // Drops what has arrived and not been delivered yet, the driver's queue included.
    virtual void discardInput() = 0;
    // Says that `bytes` more are due, following what was just delivered at the pace of the
    // line (the rest of a reply). A transport on a line may then stay quiet until they can all
    // have come and deliver them in one piece: fewer wake-ups, the same bytes in the same
    // order. Anything it takes in meanwhile is delivered then; a loss meanwhile is reported
    // then. Forgotten at the next write or discardInput(). Ignored by a medium without a rate.
    virtual void expect(qsizetype bytes) { Q_UNUSED(bytes); }

    // The line rate when the medium has one (a serial line), for the wire time of a reply;
    // 0 when it has none (a network).
    virtual int lineRate() const = 0;
    // What the transport is connected to (or would connect to), for messages: a device path.
    virtual QString target() const = 0;

  signals:
    // Bytes have arrived, in order; each piece is delivered once.
    void received(const QByteArray& bytes);
    // Bytes arrived that the medium's own framing refuses as the reply awaited (Modbus TCP: a
    // frame of a transaction never asked, a header that is not Modbus TCP's, a length no frame
    // has), delivered in place of received() at once, with `why` as a short word: transaction,
    // protocol, length. A serial line never emits it.
    void refused(const QByteArray& bytes, const QString& why);
    // Everything written so far has left for the medium.
    void written();
    void lineEvent(phcom::Transport::LineEvent event);
    // The medium went away while open (an unplugged adapter, a hang-up, a closed socket):
    // the transport is closed already, and `reason` says why in the system's words.
    void lost(const QString& reason);
};

} // namespace phcom
