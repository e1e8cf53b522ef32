#pragma once

#include "client/result.h"
#include "client/sensorclient.h"
#include "transport/serialtransport.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace phcom::client {

// The addresses of the whole answers to the address query in `bytes` (one device's answer
// after another's, as they came), each once, in order.
QList<int> addressQueryAnswers(const QByteArray& bytes);

// Finds the sensor on a line whose rate and address are not known.
//
// First the address query (function 0x25 to 0xFA, which a sensor answers whatever its
// address) at each line rate; when that finds nothing, or when asked to find all, measurement
// reads at addresses first..last (1 to 247): at the rates where the query found a sensor, or
// at each rate in turn when it found none. Each try waits only as long as the line needs
// (modbus::replyTimeout with kPolicy); on a network gateway, which has no line rate,
// kNetworkWait (or the fixed timeout given). A valid answer, or an exception reply from the
// address asked, is a sensor found: its rate, its address and its first readings (pH, mV,
// AD) are reported, and the search stops unless asked to find all. Bytes that make no valid
// answer (a device at another rate, other line settings) count as "something is there"
// and are reported as well.
//
// The address query is for one sensor on the line: when more than one device answers it,
// severalAnswered() says so (with the addresses that could be read from the answers), and
// the reads find each of them when asked to find all. Between the queries and the reads
// the finder waits kAfterQuery: a slave that takes the query (a function it does not know,
// to an address not its own) for the start of another station's exchange stays deaf while
// it waits for that station's reply, and would miss the first reads.
//
// Event-driven, for a dialog as for the command line: start() returns at once, progress()
// comes with every try, cancel() ends the search, finished() comes last.
class Finder : public QObject {
    Q_OBJECT
  public:
    static constexpr std::array<int, 4> kRates{4800, 9600, 14400, 19200};
    static constexpr std::array<int, 4> kMoreRates{2400, 38400, 57600, 115200};
    // Shorter than the window's: 247 addresses at 19200 take about 8 s with nobody there.
    static constexpr modbus::TimeoutPolicy kPolicy{std::chrono::milliseconds(25),
                                                   std::chrono::milliseconds(30)};
    // Each try's wait on a network gateway: a gateway's round trip to a sensor on its line
    // is a few tens of milliseconds; a full sweep with nobody there takes about 50 s.
    static constexpr std::chrono::milliseconds kNetworkWait{200};
    // The pause between the address queries and the reads (see above). Slaves built on
    // libmodbus wait up to their response timeout, 500 ms by default, for the other
    // station's reply.
    static constexpr std::chrono::milliseconds kAfterQuery{600};
    // After the frame that stands in for a silent station's reply on a network gateway
    // (which has no line rate to time it by).
    static constexpr std::chrono::milliseconds kStandInGap{5};
    // How long the finder listens for more answers after the first answer to the query:
    // three answers' wire time at the line rate, and at least this.
    static constexpr std::chrono::milliseconds kListenMin{20};

    struct Options {
        QString port;          // "COMn" or a device path (a finder on a link of its own)
        QList<int> rates;      // the rates to try, in order; empty: kRates (and kMoreRates)
        bool allRates = false; // with empty rates: kMoreRates after kRates
        bool findAll = false;  // go on after the first sensor found
        bool addressQuery = true;
        bool sweep = true; // reads at first..last where the query found nothing
        int first = 1;
        int last = 247;
        modbus::TimeoutPolicy policy = kPolicy;
        std::chrono::milliseconds fixedTimeout{0}; // when above 0, the timeout of every try
        // The parity and stop bits tried at each rate, in this order, every rate with the
        // first before any with the next (their rate is not used); empty: 8N1 alone. A
        // serial line only: a setting the device refuses ends the search with an error.
        QList<LineSettings> lines;
    };

    struct Found {
        int rate = 0;
        LineSettings line; // its parity and stop bits (8N1 on a network gateway)
        int address = 0;
        bool byQuery = false; // found by the address query, not by a read
        QString word;         // the verdict of the answer (ok, noise, exception:04, ...)
        std::vector<sensor::Register> readings; // the first measurement read, when it answered
        qint64 elapsedMs = 0;
    };
    // Bytes that came at `rate` without a valid answer.
    struct Activity {
        int rate = 0;
        LineSettings line;
        int address = 0; // the address asked; 0 for the address query
        QByteArray bytes;
        QString word;
    };
    struct Progress {
        int rate = 0;
        int address = 0; // 0 while the address query runs
        int step = 0;    // tries made, this one included
        int steps = 0;   // tries in all, if nothing stops the search early
        qint64 elapsedMs = 0;
        int found = 0;
    };

    // A finder on `link` (open, lent for the search and given back as it was), or, without
    // one, on a link of its own that start() opens on Options::port and the end closes.
    explicit Finder(SensorClient* link = nullptr, QObject* parent = nullptr);
    ~Finder() override;

    // The rates `o` asks for, in the order they are tried.
    static QList<int> ratesOf(const Options& o);

    // Opens the port and starts. Returns false, with errorString(), when the port cannot
    // be opened or the options make no search (no rate, an empty address range).
    bool start(const Options& options);
    // Ends the search: finished(true) comes before this returns.
    void cancel();
    bool running() const { return running_; }

    QList<Found> results() const { return found_; }
    QList<Activity> activity() const { return activity_; }
    // Why start() failed, or why the search ended early (the port went away).
    QString errorString() const { return error_; }
    // The traffic of the client underneath (for a verbose trace).
    const SensorClient& client() const { return client_; }

  signals:
    void progress(const phcom::client::Finder::Progress& p);
    void found(const phcom::client::Finder::Found& f);
    // The first bytes without a valid answer at a rate (once per rate and line setting).
    void somethingThere(const phcom::client::Finder::Activity& a);
    // More than one device answered the address query at `rate`; `addresses` holds the first
    // and those whose answers came whole (answers that collide on the line name nobody).
    void severalAnswered(int rate, const QList<int>& addresses);
    void finished(bool cancelled);

  private:
    struct Try {
        int rate = 0;
        int address = 0; // 0: the address query
        int line = 0;    // in lines_
    };
    bool setLine(const Try& t);
    LineSettings lineOf(const Try& t) const {
        LineSettings line = lines_.value(t.line);
        line.rate = t.rate;
        return line;
    }
    void next();
    void onResult(const Result& r);
    void report(const Found& f);
    void end(bool cancelled);
    bool alreadyFound(int rate, int address) const;
    // The reads, after the queries: at the rates found, or at every rate.
    void addSweep();
    // `more` came after the answer of `first` to the address query: other devices answered.
    void checkSeveral(int rate, int first, const QByteArray& more);
    bool standIn(const Try& t);
    // Listens to the line for `wait` (bytes that come go to afterQuery_), then calls `then`.
    void pauseThen(std::chrono::milliseconds wait, std::function<void()> then);

    std::unique_ptr<SensorClient> own_;
    SensorClient& client_;
    int lentBaud_ = 0; // a lent link's rate and settings, given back at the end
    SensorClient::Settings lentSettings_;
    Options options_;
    QList<int> rates_;
    QList<LineSettings> lines_;
    std::optional<LineSettings> lentLine_;
    std::vector<Try> plan_;
    std::size_t at_ = 0;
    bool sweepAdded_ = false;
    int sweepTries_ = 0; // the rates and line settings the reads go through
    QTimer pause_;       // listening to the line between two tries
    std::function<void()> afterPause_;
    QByteArray afterQuery_;          // bytes that came after an answer to the address query
    std::optional<int> queryAnswer_; // the address that answered it first, while listening
    int queryRate_ = 0;              // the rate of the last address query answered
    bool running_ = false;
    std::optional<Found> pending_; // found by the query, its first readings still to come
    QElapsedTimer clock_;
    QList<Found> found_;
    QList<Activity> activity_;
    QString error_;
};

} // namespace phcom::client

Q_DECLARE_METATYPE(phcom::client::Finder::Progress)
Q_DECLARE_METATYPE(phcom::client::Finder::Found)
Q_DECLARE_METATYPE(phcom::client::Finder::Activity)
