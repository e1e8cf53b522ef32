#!/usr/bin/python3
"""A Modbus TCP server for the tests: pymodbus's own, not ours.

Holding registers 0 to 6 hold the sensor's values (pH x 100, mV, AD, air pressure, and the
calibration rows); a write at 0x0A04 to 0x0A06 lands in registers 4 to 6, as on the sensor,
and is echoed by pymodbus. Every unit id is answered. Listens on 127.0.0.1 at the port given
(0: a free one), prints "port: N" once it listens, and serves until stopped.

    modbus_tcp_server.py [PORT]
"""

import asyncio
import sys

from pymodbus.datastore import (
    ModbusServerContext,
    ModbusSlaveContext,
    ModbusSparseDataBlock,
)
from pymodbus.server.async_io import ModbusTcpServer

VALUES = {0: 700, 1: 123, 2: 1234, 3: 10130, 4: 10000, 5: 0, 6: 10000}
WRITE_BASE = 0x0A04  # registers 4..6 are written here
ADDRESS_REGISTER = 0x0B00


class SensorRegisters(ModbusSparseDataBlock):
    """The registers, with the sensor's write addresses mapped onto the rows they change."""

    def setValues(self, address, values, *args, **kwargs):
        if WRITE_BASE <= address < WRITE_BASE + 3:
            super().setValues(address - WRITE_BASE + 4, values)
        super().setValues(address, values, *args, **kwargs)


async def main(port):
    block = SensorRegisters(
        {**VALUES, WRITE_BASE: 0, WRITE_BASE + 1: 0, WRITE_BASE + 2: 0, ADDRESS_REGISTER: 0}
    )
    slave = ModbusSlaveContext(hr=block, zero_mode=True)
    server = ModbusTcpServer(ModbusServerContext(slaves=slave, single=True),
                             address=("127.0.0.1", port))
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print("port:", server.server.sockets[0].getsockname()[1], flush=True)
    await task


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]) if len(sys.argv) > 1 else 0))
