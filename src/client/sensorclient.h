#pragma once

#include "client/result.h"
#include "modbus/wiretime.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace phcom::client {

// The pH sensor on a serial line, without a window: measurement reads, the calibration
// rows, the address query and change, and raw frames, each judged as the window judges a
// reply (CRC, address, function, exception, length).
//
// Event-driven: an operation writes its request and returns at once; the result comes
// later with finished(), from the event loop, after the reply is whole or its timeout has
// passed (and after any retries). One exchange runs at a time. runBlocking() below waits
// for one, for programs without a window.
//
// Each try waits modbus::replyTimeout() of the request and the reply it asks for at the
// line rate (or a fixed timeout when one is set). The response time runs from the
// request's last byte handed to the driver to the reply's last byte taken in. A try whose
// reply is not usable is tried again while retries are left; an exception reply is an
// answer and is not tried again.
class SensorClient : public QObject {
    Q_OBJECT
  public:
    struct Settings {
        int retries = 0;
        modbus::TimeoutPolicy policy{};
        std::chrono::milliseconds fixedTimeout{0}; // when above 0, the timeout of every try
    };

    explicit SensorClient(QObject* parent = nullptr);
    ~SensorClient() override;

    // The device `port` stands for: "COMn" (any case) through the COM port map, anything
    // else taken as a device path. Empty when COMn has no device.
    static QString devicePathOf(const QString& port);

    // Opens `port` ("COMn" or a device path) at `baud`, 8N1, no flow control. Returns true;
    // on failure returns false, leaves the port closed, and errorString() says why.
    bool open(const QString& port, int baud);
    void close();
    bool isOpen() const;
    QString devicePath() const { return device_; }
    // Changes the line rate of the open port. Returns false, with errorString(), when the
    // port is closed or the device does not take the rate.
    bool setBaud(int baud);
    int baud() const { return baud_; }
    QString errorString() const { return error_; }

    Settings settings() const { return settings_; }
    void setSettings(const Settings& s) { settings_ = s; }

    // The operations. Each starts one exchange and returns true; its result comes with
    // finished(). Each returns false and starts nothing, with errorString() saying why,
    // while an exchange runs, while the port is closed, or when an argument is refused:
    // an address outside 1 to 247, a count outside 1 to 7, a row outside 0 to 2, a value
    // the calibration rule refuses, a new address outside 1 to 35, a raw frame shorter than
    // 2 or longer than 256 bytes.
    bool readMeasurement(int address, int start = 0, int count = 3);
    bool readParameter(int address, int row);
    bool writeParameter(int address, int row, double value);
    bool readAddress();
    bool changeAddress(int address, int newAddress);
    // Writes `frame` as it is; its reply is read against its first bytes (address,
    // function, and the count or register they carry).
    bool sendRaw(const QByteArray& frame);

    bool busy() const { return busy_; }
    // Ends the running exchange at once: finished() is emitted before this returns, with
    // cancelled set. Does nothing when none runs.
    void cancel();

  signals:
    void finished(const phcom::client::Result& result);
    // Every request written (sent) and every piece of bytes received, as it happens.
    void traffic(bool sent, const QByteArray& bytes);

  private:
    bool refuse(const QString& why);
    bool start(Result r, const QByteArray& frame);
    void beginTry();
    void onReadyRead();
    void onBytesWritten();
    void onError(QSerialPort::SerialPortError error);
    void endTry();
    void finish();
    void finishLater();
    void lose(const QString& why);
    std::chrono::microseconds since(const QElapsedTimer& t) const;

    QSerialPort port_;
    QString device_;
    int baud_ = 0;
    QString error_;
    Settings settings_;

    bool busy_ = false;
    quint64 exchanges_ = 0; // exchanges started, to tell a finish meant for an earlier one
    Result result_;
    QElapsedTimer tryTimer_;           // started when the request is written
    QElapsedTimer written_;            // started when its last byte is handed to the driver
    std::optional<qint64> lastByteNs_; // of the reply, since tryTimer_ started
    QTimer timeout_;
    QTimer silence_; // after a whole reply that is not usable: more bytes may still come
};

// Runs one operation to its end in a local event loop: `start` calls one operation of
// `client`. Returns its result; nothing when `start` returned false.
std::optional<Result> runBlocking(SensorClient& client, const std::function<bool()>& start);

} // namespace phcom::client
