#!/usr/bin/python3
"""4096-point voltage waveform fetches by pyvisa with the pyvisa-py backend from acsim, ASCII and
binary: the peer figures for the Fetch benchmarks of measure_bench.

Usage: measure_pyvisa.py PATH_TO_ACSIM
"""
import subprocess
import sys
import time

import pyvisa

REPEAT = 200


def timed(label, action):
    action()
    start = time.perf_counter()
    cpu = time.process_time()
    for _ in range(REPEAT):
        action()
    each = (time.perf_counter() - start) / REPEAT
    each_cpu = (time.process_time() - cpu) / REPEAT
    # The wall time includes acsim's own work; the CPU time is the client's alone (as measure_bench's CPU column).
    print("%-36s %10.1f us wall %10.1f us CPU" % (label, each * 1e6, each_cpu * 1e6))


def fetch(model, label, configure, query):
    acsim = subprocess.Popen([sys.argv[1], "--port", "0", "--model", model], stdout=subprocess.PIPE, text=True)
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
        inst.write("volt 120")
        inst.write("OUTP:STAT 1")
        inst.query("Meas:Volt:AC?")
        configure(inst)
        timed(label, lambda: query(inst))
        inst.close()
        rm.close()
    finally:
        acsim.terminate()
        acsim.wait(timeout=10)


def main():
    fetch("3522", "pyvisa-py query_ascii_values", lambda inst: None,
          lambda inst: inst.query_ascii_values("Fetch:arr:volt?"))
    fetch("3522B", "pyvisa-py query_binary_values", lambda inst: inst.write("form:data real;bord swap"),
          lambda inst: inst.query_binary_values("Fetch:arr:volt?", datatype="f", is_big_endian=False))


if __name__ == "__main__":
    main()
