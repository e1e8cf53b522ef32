#pragma once

#include <atomic>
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
// RTU frame to its unit id, one at a time in the order they came; the reply, once a valid CRC
// closes it, goes back with the request's transaction id. A reply that does not come within
// replyTimeoutMs (or fails its CRC) is not answered, as the line's silence is not; a
// malformed header closes that connection, as Modbus TCP servers do.
class Gateway {
  public:
    explicit Gateway(GatewayMode mode, int replyTimeoutMs = 100);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    // Opens `devicePath` (the line's serial side) and listens on host:port (port 0: a free
    // one, see port()). False, with lastError(), when either cannot be done.
    bool start(const std::string& host, int port, const std::string& devicePath);
    void stop();
    int port() const { return port_; }
    std::string lastError() const { return lastError_; }
    // "tcp://HOST:PORT" or "mbap://HOST:PORT": what a master gives as its port.
    std::string url() const;

  private:
    void run();

    GatewayMode mode_;
    int replyTimeoutMs_;
    std::string host_;
    int port_ = 0;
    int listenFd_ = -1;
    int lineFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::string lastError_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace phcom::sim
