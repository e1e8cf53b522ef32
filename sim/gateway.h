#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace phcom::sim {

// How a gateway speaks on its network side.
enum class GatewayMode {
    RtuOverTcp, // the RTU frames as they are, CRC and all, both ways ("transparent" mode)
    ModbusTcp,  // the 7-byte MBAP header in front of the PDU, no CRC
};

// A serial device server in front of a serial line: the virtual sensor reached over TCP, as
// a plant reaches its sensors through a gateway. It listens on a TCP port, takes any number
// of connections, and puts what they send on the line; the line's bytes go back to the
// connection that sent last.
//
// In Modbus TCP mode it translates: each MBAP request (protocol 0, length 2..254) becomes an
// RTU frame to its unit id, one at a time in the order they came; the reply goes back with the
// request's transaction id once it is whole: at the length its first bytes tell (read against
// the request) with a valid CRC, or, where they tell none, once the line has been quiet for
// frameGap after a valid CRC (a frame that ends in 0x00 also passes the CRC one byte early).
// A reply that does not come within replyTimeoutMs (or fails its CRC) is not answered, as the
// line's silence is not; a malformed header closes that connection, as Modbus TCP servers do.
// A connection that has 8 requests waiting is not read until they are answered.
//
// Out of descriptors, a new connection takes the place of the connection idle longest (none
// waiting for a reply); when every connection waits, the new one is closed at once. Either way
// the gateway goes on serving.
//
// When the line goes away (the sensor hangs up), every connection is closed, as a device
// server drops its clients when its port does, and new ones are closed at once until
// attach() names the line that replaces it.
class Gateway {
  public:
    explicit Gateway(GatewayMode mode, int replyTimeoutMs = 100,
                     std::chrono::microseconds frameGap = std::chrono::milliseconds(5));
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Opens `devicePath` (the line's serial side) and listens on host:port (port 0: a free
    // one, see port()). False, with lastError(), when either cannot be done.
    bool start(const std::string& host, int port, const std::string& devicePath);
    void stop();
    // Serves the line at `devicePath` from now on, in place of the one before (gone or not);
    // safe to call from any thread (the sensor's line callback).
    void attach(const std::string& devicePath);
    int port() const { return port_; }
    std::string lastError() const { return lastError_; }
    // "tcp://HOST:PORT" or "mbap://HOST:PORT": what a master gives as its port.
    std::string url() const;

  private:
    friend class GatewayLoop;
    void run();
    bool openLine(const std::string& devicePath);

    GatewayMode mode_;
    int replyTimeoutMs_;
    std::chrono::microseconds frameGap_;
    std::string host_;
    int port_ = 0;
    int listenFd_ = -1;
    int lineFd_ = -1;
    int reserveFd_ = -1; // held for the moment the descriptors run out
    int wakePipe_[2] = {-1, -1};
    std::mutex attachMutex_;
    std::optional<std::string> attachPath_;
    std::string lastError_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace phcom::sim
