#!/usr/bin/env python3
"""Records the bytes the program writes to the instrument during the cycle benchmark's set-up and two
measurements, as the kernel sees them (strace), so that a change can be shown to leave the wire alone:
record before and after, then compare the files with cmp.

Usage: record_wire.py CYCLE_BENCH OUTPUT"""
import os
import re
import subprocess
import sys
import tempfile

bench, output = sys.argv[1:3]
def payload(arguments):
    """The bytes of a write call's buffer or I/O vector, from strace's -xx text."""
    found = re.findall(r'"((?:\\x[0-9a-f]{2})*)"', arguments)
    return b"".join(bytes.fromhex(part.replace("\\x", "")) for part in found)


with tempfile.TemporaryDirectory() as directory:
    trace = os.path.join(directory, "trace")
    environment = dict(os.environ, CYCLE_BENCH_COMMANDS="1", QT_QPA_PLATFORM="offscreen")
    subprocess.run(["strace", "-f", "-yy", "-o", trace, "-e", "trace=sendmsg,sendto,write,writev", "-s",
                    "1000000", "-xx", bench], env=environment, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    calls = []
    with open(trace) as lines:
        for line in lines:
            call = re.match(r"(\d+)\s+(sendmsg|sendto|write|writev)\((\d+)<(TCP:\[[^\]]*\]|[^>]*)>, (.*)", line)
            if call:
                calls.append(call.groups())
    # acsim is the process that announces its port; everything else on a TCP socket is the program's.
    acsim = {pid for pid, _, _, _, arguments in calls if payload(arguments).startswith(b"tcp 127.0.0.1:")}
    data = bytearray()
    for pid, _, _, target, arguments in calls:
        if pid not in acsim and target.startswith("TCP:"):
            data += payload(arguments)
with open(output, "wb") as out:
    out.write(data)
print(f"{len(data)} bytes written to the instrument, in {output}")
