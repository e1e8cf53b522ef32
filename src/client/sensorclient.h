#pragma once

#include "client/result.h"
#include "modbus/wiretime.h"
#include "platform/precisetimer.h"
#include "transport/transport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace phcom {
class SerialTransport;
}

namespace phcom::client {

// What to do with a request while another exchange runs.
enum class WhenBusy {
    Refuse, // return false, with errorString()
    Queue,  // start it when the running exchanges (and those queued before) are done
    // Judge the running exchange with what it has so far (Result::cut) and start this one
    // at once, when the running one is the same owner's; queue it behind another's.
    Cut,
};
// How a request goes out, and whose it is: its result and the bytes received for it carry
// `owner` and `tag` back, so that several front ends can share the link.
struct Send {
    const void* owner = nullptr;
    int tag = 0;
    WhenBusy whenBusy = WhenBusy::Refuse;
    // A search (the finder's tries): silence is expected and says nothing of the link state.
    bool probe = false;
    // A request of cyclic reading, not one an operator asked for (Result::poll).
    bool poll = false;
    // What a raw frame is meant as (sendRaw): its result carries it, with the first register
    // of a measurement read or `row` of a calibration row, as the operation's own would.
    Operation as = Operation::Raw;
    int row = -1;
};

// How the link stands.
enum class LinkState {
    Closed,       // not open: never opened, or closed on purpose
    Open,         // open (or opened again), no reply judged since
    Answering,    // the last exchange was answered (an exception reply is an answer too)
    NotAnswering, // kNotAnsweringAfter exchanges in a row or more without an answer
    Gone,         // the device went away (hang-up, unplugged, I/O error); watched for its return
};
struct LinkStatus {
    LinkState state = LinkState::Closed;
    int missedInRow = 0; // exchanges in a row without an answer
    QString target;      // what the link is open on, or was: a device path
    QString cause;       // Gone: why, in the system's words
};
// Exchanges in a row without an answer after which the sensor counts as not answering: one
// lost reply is a hiccup on a noisy line, three are a sensor that is not there.
constexpr int kNotAnsweringAfter = 3;
// How long the line is listened to after a whole answer to the address query, which every
// sensor on the line answers, for a second one.
constexpr std::chrono::milliseconds kEveryoneAnswers{50};

// The one link to the pH sensor: the window, phcom-cli, the finder and the dialogs all talk
// to it through this class. Measurement reads, the calibration rows, the address query and
// change, and raw frames, each judged (CRC, address, function, exception, length), over a
// transport (a serial line by default).
//
// Event-driven: an operation writes its request and returns at once; the result comes later
// with finished(), from the event loop, after the reply is whole or its timeout has passed
// (and after any retries). One exchange runs at a time; a request made while one runs waits
// in a queue, is refused, or cuts the running one short, as its caller asks (Send).
// runBlocking() below waits for one, for programs without a window.
//
// Each try waits modbus::replyTimeout() of the request and the reply it asks for at the
// line rate (or a fixed timeout when one is set, and always on a medium without a line
// rate). A whole reply is judged once the line has been silent for the 3.5 characters that
// end a frame: bytes that follow it within that silence belong to it (a reply too long). A
// try keeps no more bytes than the line can carry in its wait (Result::dropped counts the
// rest). The response time runs from the request's last byte handed to the driver to the
// reply's last byte taken in. A try whose reply is not usable is tried again while retries
// are left; an exception reply is an answer and is not tried again.
class SensorClient : public QObject {
    Q_OBJECT
  public:
    struct Settings {
        int retries = 0;
        modbus::TimeoutPolicy policy{};
        std::chrono::milliseconds fixedTimeout{0}; // when above 0, the timeout of every try
        // When above 0: after a request that went unanswered (its last try), how long to go on
        // listening for a reply that comes late (Result::late). The result waits for it.
        std::chrono::milliseconds lateWatch{0};
    };

    using WhenBusy = client::WhenBusy;
    using Send = client::Send;

    // A link over a serial transport of its own, closed.
    explicit SensorClient(QObject* parent = nullptr);
    ~SensorClient() override;

    // The medium underneath; the link owns it. Replacing it closes the old one and hands it
    // back (a window parks its serial line while it works over a network).
    Transport& transport() { return *transport_; }
    std::unique_ptr<Transport> setTransport(std::unique_ptr<Transport> transport);
    // The transport as a serial line, when it is one.
    SerialTransport* serial();

    // The device `port` stands for: "COMn" (any case) through the COM port map, anything
    // else taken as a device path. Empty when COMn has no device.
    static QString devicePathOf(const QString& port);

    // Opens `port` ("COMn" or a device path) at `baud`, 8N1, no flow control, on a serial
    // transport; or a network gateway, "tcp://HOST:PORT" (RTU over TCP) or "mbap://HOST:PORT"
    // (Modbus TCP), on a transport of its kind, `baud` unused. The one place where a name
    // becomes a medium. Returns true; on failure returns false, leaves the port closed, and
    // errorString() says why.
    bool open(const QString& port, int baud);
    // Opens the transport as it is set up. Returns false, with errorString(), when it fails.
    bool open();
    void close();
    bool isOpen() const;
    // The device the link is open on (as it was named); empty while closed.
    QString devicePath() const { return device_; }
    // Changes the line rate of a serial line (open or not). Returns false, with errorString(),
    // when the open device does not take the rate.
    bool setBaud(int baud);
    // The line rate of the medium; 0 for one without.
    int baud() const;
    QString errorString() const { return error_; }

    Settings settings() const { return settings_; }
    void setSettings(const Settings& s) { settings_ = s; }

    // The operations. Each starts one exchange (or queues it) and returns true; its result
    // comes with finished(). Each returns false and starts nothing, with errorString() saying
    // why, while the port is closed, when refused while busy, or when an argument is refused:
    // an address outside 1 to 247, a count outside 1 to 7, a row outside 0 to 2, a value the
    // calibration rule refuses, a new address outside 1 to 35, a raw frame shorter than 2 or
    // longer than 256 bytes.
    bool readMeasurement(int address, int start = 0, int count = 3, const Send& how = {});
    bool readParameter(int address, int row, const Send& how = {});
    bool writeParameter(int address, int row, double value, const Send& how = {});
    bool readAddress(const Send& how = {});
    bool changeAddress(int address, int newAddress, const Send& how = {});
    // Writes `frame` as it is; its reply is read against its first bytes (address,
    // function, and the count or register they carry). Send::as tells what the frame is meant
    // as, for whoever reads its result.
    bool sendRaw(const QByteArray& frame, const Send& how = {});

    // How the link stands; linkChanged() tells every change (and every further miss while not
    // answering).
    const LinkStatus& linkStatus() const { return status_; }
    // Whether a link that went away is opened again by itself, at the same settings, when its
    // device comes back (looked for every kReconnectPollMs while gone). Off by default.
    void setReconnect(bool on);
    static constexpr int kReconnectPollMs = 250;

    // Whether an exchange runs, and whose.
    bool busy() const { return busy_; }
    const void* runningOwner() const { return busy_ ? result_.owner : nullptr; }
    // Ends the running exchange at once: finished() is emitted before this returns, with
    // cancelled set. Drops the requests queued. Does nothing when none runs.
    void cancel();
    // Drops the queued requests of `owner` and cancels its running exchange (as cancel()).
    void cancelOwner(const void* owner);

  signals:
    void finished(const phcom::client::Result& result);
    // Every request written (sent) and every piece of bytes received, as it happens, whether
    // an exchange waits for it or not.
    void traffic(bool sent, const QByteArray& bytes);
    // The transport's line events and loss, passed on.
    void lineEvent(phcom::Transport::LineEvent event);
    void lost(const QString& reason);
    void linkChanged(const phcom::client::LinkStatus& status);
    // A link that went away has been opened again by itself (linkChanged() says Open first).
    void reopened();

  private:
    struct Queued {
        Result result;
        QByteArray frame;
    };
    bool refuse(const QString& why);
    bool start(Result r, const QByteArray& frame, const Send& how);
    void begin(Queued q);
    void beginTry();
    void onReceived(const QByteArray& bytes);
    // The medium refused what came as the reply (Modbus TCP: another transaction, not Modbus
    // TCP, a bad length): the try is judged at once as dropped.
    void onRefused(const QByteArray& bytes, const QString& why);
    // Tells the transport that `missing` bytes of a reply are still due (as many as can come
    // before the try's wait is over), so that it may take them in one piece.
    void expectRest(std::size_t missing);
    // Adds `bytes` to `into`, up to what the line can carry in the try's wait.
    void keep(QByteArray& into, const QByteArray& bytes);
    // How long the line must stay silent after a whole frame before it is judged.
    std::chrono::microseconds frameEnd(bool usable) const;
    // After an unanswered request: listens Settings::lateWatch for a reply that comes late.
    bool watchForLateReply();
    // When the request's last byte was handed to the driver, in tryTimer_'s time (0 until
    // the driver has said so).
    qint64 writtenAtNs() const;
    void onWritten();
    void onLost(const QString& reason);
    // Reads what the try received against its request and judges it, timed.
    void judgeTry();
    void endTry();
    void finish();
    void finishLater();
    void startQueued();
    void connectTransport();
    void setState(LinkState state, const QString& cause = {});
    void lookForDevice();

    std::unique_ptr<Transport> transport_;
    QString device_;
    QString error_;
    Settings settings_;

    bool busy_ = false;
    quint64 exchanges_ = 0; // exchanges started, to tell a finish meant for an earlier one
    Result result_;
    std::deque<Queued> queue_;
    bool queuePosted_ = false;
    QElapsedTimer tryTimer_;           // started when the request is written
    QElapsedTimer written_;            // started when its last byte is handed to the driver
    std::optional<qint64> lastByteNs_; // of the reply, since tryTimer_ started
    QString refused_;                  // why the medium refused this try's reply, if it did
    bool listening_ = false;           // the try takes what arrives (from its write on)
    bool lateWatch_ = false;           // listening for a late reply (Settings::lateWatch)
    std::size_t maxReplyBytes_ = 0;    // what the line can carry in the try's wait
    QTimer timeout_;
    platform::PreciseTimer silence_; // after a whole frame: more bytes may still come

    LinkStatus status_;
    bool reconnect_ = false;
    QTimer lookFor_; // while gone: is the device back?
};

// Runs one operation to its end in a local event loop: `start` calls one operation of
// `client`. Returns its result; nothing when `start` returned false.
std::optional<Result> runBlocking(SensorClient& client, const std::function<bool()>& start);

} // namespace phcom::client

Q_DECLARE_METATYPE(phcom::client::LinkStatus)
