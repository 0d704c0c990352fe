#!/usr/bin/python3
"""Round-trip times of pyvisa with the pyvisa-py backend against acsim, for the record.

Usage: pyvisa_bench.py PATH_TO_ACSIM
"""
import contextlib
import subprocess
import sys
import time

import pyvisa


def timed(label, action, repeat):
    action()
    start = time.perf_counter()
    cpu = time.process_time()
    for _ in range(repeat):
        action()
    each = (time.perf_counter() - start) / repeat
    each_cpu = (time.process_time() - cpu) / repeat
    # The wall time includes acsim's own work; the CPU time is the client's alone.
    print("%-36s %10.1f us wall %10.1f us CPU" % (label, each * 1e6, each_cpu * 1e6))


@contextlib.contextmanager
def acsim_instrument(acsim_path, *options):
    """A pyvisa-py session on a fresh acsim started with the given options."""
    acsim = subprocess.Popen([acsim_path, "--port", "0", *options], stdout=subprocess.PIPE, text=True)
    try:
        port = None
        for line in acsim.stdout:
            if line.startswith("tcp "):
                port = int(line.strip().rsplit(":", 1)[1])
            if line.strip() == "ready":
                break
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % port, read_termination="\n",
                                write_termination="\n", timeout=10000)
        try:
            yield inst
        finally:
            inst.close()
            rm.close()
    finally:
        acsim.terminate()
        acsim.wait(timeout=10)


def main():
    with acsim_instrument(sys.argv[1]) as inst:
        inst.query("OUTP 1;:VOLT 120;:MEAS:VOLT:AC?")
        timed("*IDN?", lambda: inst.query("*IDN?"), 2000)
        inst.write("FORM ASC")
        timed("4096-point ASCII array", lambda: inst.query_ascii_values("FETCH:ARR:VOLT?"), 200)
        inst.write("FORM REAL;BORD SWAP")
        timed("4096-point binary array",
              lambda: inst.query_binary_values("FETCH:ARR:VOLT?", datatype="f", is_big_endian=False), 200)


if __name__ == "__main__":
    main()
