#!/usr/bin/python3
"""acsim's VXI-11 service driven by pyvisa-py's own VXI-11 client.

The client ("TCPIP::127.0.0.1::inst0::INSTR") asks the portmapper on port 111, so acsim answers there:
in a private network namespace of its own (we run as root), or, when no namespace can be made, on the
machine's port 111 if that is free. When neither is possible the check says so and is skipped (77).

Usage: pyvisa_vxi11.py PATH_TO_ACSIM. Exits 0 when every check holds.
"""
import math
import os
import socket
import subprocess
import sys

SKIPPED = 77
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def port_111_free():
    for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
        probe = socket.socket(socket.AF_INET, kind)
        try:
            probe.bind(("127.0.0.1", 111))
        except OSError:
            return False
        finally:
            probe.close()
    return True


def client_checks(acsim_path):
    import pyvisa

    acsim = subprocess.Popen([acsim_path, "--no-tcp", "--vxi11", "0", "--portmapper", "111"],
                             stdout=subprocess.PIPE, text=True)
    try:
        for line in acsim.stdout:
            if line.strip() == "ready":
                break
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::inst0::INSTR")
        inst.timeout = 10000

        # END ends every reply: no read termination is needed.
        idn = inst.query("*IDN?")
        check(idn.startswith("KORVANE,3522B,") and idn.endswith("\n"), "identification: " + idn.strip())

        inst.write_termination = "\n"
        inst.read_termination = "\n"
        inst.write("volt 120.000")
        inst.write("freq 50.000")
        inst.write("OUTP:STAT 1")
        check(float(inst.query("Volt?")) == 120.0, "voltage read back")
        measured = float(inst.query("MEAS:VOLT:AC?"))
        check(abs(measured - 120) <= 0.12, "MEAS:VOLT:AC? %g within 0.1 %% of 120" % measured)
        ascii = inst.query_ascii_values("FETCH:ARR:VOLT?")
        check(len(ascii) == 4096, "ASCII waveform of %d points" % len(ascii))
        # 25 us per point: 4000 points are five periods of 50 Hz.
        rms = math.sqrt(sum(v * v for v in ascii[:4000]) / 4000)
        check(abs(rms - 120) <= 0.12, "ASCII waveform RMS %g" % rms)

        # A binary block holds line feeds: END, not the termination character, ends it.
        inst.read_termination = None
        inst.write("FORM:DATA REAL;BORD SWAP")
        binary = inst.query_binary_values("FETCH:ARR:VOLT?", datatype="f", is_big_endian=False)
        check(len(binary) == 4096, "binary waveform of %d points" % len(binary))
        check(max(abs(a - b) for a, b in zip(ascii, binary)) < 1e-3, "binary waveform equals the ASCII one")
        inst.write("FORM:DATA ASC")

        inst.write("NOSUCH:COMMAND")
        check(inst.read_stb() & 4 == 4, "status byte shows the error in the queue")
        inst.write("*IDN?")
        inst.clear()
        check(inst.read_stb() & 16 == 0, "device clear drops the unread reply")
        check(inst.query("SYST:ERR?").startswith("-1"), "error queue read")
        inst.assert_trigger()
        inst.lock_excl()
        check(inst.query("*OPT?").strip() == "0", "query under the exclusive lock")
        inst.unlock()
        inst.close()
        rm.close()
    finally:
        acsim.terminate()
        acsim.wait()


def main():
    acsim_path = sys.argv[-1]
    if sys.argv[1] == "--here":
        client_checks(acsim_path)
        print("%d checks failed" % len(failures) if failures else "all checks hold")
        return 1 if failures else 0

    me = [sys.executable, os.path.abspath(__file__), "--here", acsim_path]
    namespace = "acsim-vxi11-%d" % os.getpid()
    try:
        made = subprocess.run(["ip", "netns", "add", namespace], capture_output=True, text=True)
    except OSError as error:
        made = subprocess.CompletedProcess([], 1, "", str(error))
    if made.returncode == 0:
        try:
            subprocess.run(["ip", "netns", "exec", namespace, "ip", "link", "set", "lo", "up"], check=True)
            return subprocess.run(["ip", "netns", "exec", namespace] + me).returncode
        finally:
            subprocess.run(["ip", "netns", "delete", namespace])
    reason = (made.stderr or "").strip() or "ip netns add failed"
    if port_111_free():
        print("no private network namespace (%s): using this machine's free port 111" % reason)
        return subprocess.run(me).returncode
    print("SKIPPED: pyvisa-py's VXI-11 client needs the portmapper on port 111, which is taken here, "
          "and no private network namespace can be made (%s)" % reason)
    return SKIPPED


if __name__ == "__main__":
    sys.exit(main())
