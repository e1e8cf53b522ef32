#!/usr/bin/python3
"""Writes one holding register (function 6) with pymodbus's RTU master: a master that is not
ours, as a plant's tooling would write it.

    pymodbus_write.py DEVICE SLAVE REGISTER VALUE

Prints pymodbus's answer and exits 0 when pymodbus takes the reply for a done write, 1 when it
reports an error (an exception, no reply, a reply it cannot read), 2 when the device does not
open.
"""

import logging
import sys

from pymodbus.client import ModbusSerialClient

logging.disable(logging.CRITICAL)

device, slave, register, value = sys.argv[1], int(sys.argv[2]), int(sys.argv[3], 0), int(sys.argv[4])
client = ModbusSerialClient(port=device, baudrate=19200, timeout=1, retries=0)
if not client.connect():
    print("cannot open", device)
    sys.exit(2)
try:
    reply = client.write_register(register, value, slave=slave)
except Exception as e:  # pymodbus raises for some replies it cannot read
    print("error:", e)
    sys.exit(1)
finally:
    client.close()
print(reply)
sys.exit(1 if reply.isError() else 0)
