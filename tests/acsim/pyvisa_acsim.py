#!/usr/bin/python3
"""acsim driven by pyvisa with the pyvisa-py backend over a raw TCP socket.

Usage: pyvisa_acsim.py PATH_TO_ACSIM. Exits 0 when every check holds.
"""
import math
import subprocess
import sys

import pyvisa

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def whole_period_rms(values, samples):
    return math.sqrt(sum(v * v for v in values[:samples]) / samples)


def main():
    acsim = subprocess.Popen([sys.argv[1], "--port", "0", "--model", "3522B", "--options", "20"],
                             stdout=subprocess.PIPE, text=True)
    try:
        port = None
        for line in acsim.stdout:
            line = line.strip()
            if line.startswith("tcp "):
                port = int(line.rsplit(":", 1)[1])
            if line == "ready":
                break
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % port)
        inst.read_termination = "\n"
        inst.write_termination = "\n"
        inst.timeout = 10000

        idn = inst.query("*IDN?")
        check(idn.startswith("KORVANE,3522B,"), "identification: " + idn)
        check(inst.query("*opt?") == "20", "option number")

        inst.write("volt    120.000")
        inst.write("freq     50.000")
        inst.write("OUTP:STAT 1")
        check(float(inst.query("Volt?")) == 120.0, "voltage read back")
        check(float(inst.query("Freq?")) == 50.0, "frequency read back")
        measured = float(inst.query("MEAS:VOLT:AC?"))
        check(abs(measured - 120) <= 0.12, "MEAS:VOLT:AC? %g within 0.1 %% of 120" % measured)

        # 25 us per point: 4000 points are five periods of 50 Hz.
        ascii = inst.query_ascii_values("FETCH:ARR:VOLT?")
        check(len(ascii) == 4096, "ASCII waveform of %d points" % len(ascii))
        rms = whole_period_rms(ascii, 4000)
        check(abs(rms - 120) <= 0.12, "ASCII waveform RMS %g" % rms)

        inst.write("FORM:DATA REAL;BORD SWAP")
        binary = inst.query_binary_values("FETCH:ARR:VOLT?", datatype="f", is_big_endian=False)
        inst.write("FORM:DATA ASCII")
        check(len(binary) == 4096, "binary waveform of %d points" % len(binary))
        check(all(abs(a - b) < 1e-3 for a, b in zip(ascii, binary)), "binary block equals the ASCII waveform")
        check(abs(whole_period_rms(binary, 4000) - 120) <= 0.12, "binary waveform RMS")

        inst.write("VOLT 1000")
        error = inst.query("SYST:ERR?")
        check(error.startswith("-222,"), "error after VOLT 1000: " + error)
        inst.write("FOO:BAR 1")
        error = inst.query("SYST:ERR?")
        check(error.startswith("-100,"), "error after an unknown header: " + error)
        check(inst.query("SYST:ERR?").startswith("0,"), "error queue empty")
        inst.close()
        rm.close()
    finally:
        acsim.terminate()
        acsim.wait(timeout=10)
    check(acsim.returncode == 0, "acsim ends cleanly on SIGTERM")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
