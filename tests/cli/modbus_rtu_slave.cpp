// A Modbus RTU slave built on libmodbus, as many plant devices are: it answers reads of its
// holding registers 0 to 15 (pH 7.00, 123 mV, AD 1234 in the first three) at one address on
// a serial device, with libmodbus's own framing and timeouts.
//
//   modbus_rtu_slave DEVICE ADDRESS
//
// Prints "ready" once it listens; runs until killed.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <modbus/modbus.h>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: modbus_rtu_slave DEVICE ADDRESS\n");
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(argv[1], 19200, 'N', 8, 1);
    if (!ctx || modbus_set_slave(ctx, std::atoi(argv[2])) != 0 || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "modbus_rtu_slave: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_mapping_t* map = modbus_mapping_new(0, 0, 16, 0);
    if (!map)
        return 1;
    map->tab_registers[0] = 700;
    map->tab_registers[1] = 123;
    map->tab_registers[2] = 1234;
    std::printf("ready\n");
    std::fflush(stdout);
    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int n = modbus_receive(ctx, request);
        if (n > 0)
            modbus_reply(ctx, request, n, map);
        else if (n < 0 && (errno == EBADF || errno == EIO))
            return 1; // the line is gone
    }
}
