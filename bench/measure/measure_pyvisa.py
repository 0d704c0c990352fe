#!/usr/bin/python3
"""4096-point voltage waveform fetches by pyvisa with the pyvisa-py backend from acsim, ASCII and
binary: the peer figures for the Fetch benchmarks of measure_bench.

Usage: measure_pyvisa.py PATH_TO_ACSIM
"""
import os
import sys

# Imported from the source tree, which stays free of byte-code caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "acsim"))
from pyvisa_bench import acsim_instrument, timed  # noqa: E402

REPEAT = 200


def fetch(model, label, configure, query):
    with acsim_instrument(sys.argv[1], "--model", model) as inst:
        inst.write("volt 120")
        inst.write("OUTP:STAT 1")
        inst.query("Meas:Volt:AC?")
        configure(inst)
        timed(label, lambda: query(inst), REPEAT)


def main():
    fetch("3522", "pyvisa-py query_ascii_values", lambda inst: None,
          lambda inst: inst.query_ascii_values("Fetch:arr:volt?"))
    fetch("3522B", "pyvisa-py query_binary_values", lambda inst: inst.write("form:data real;bord swap"),
          lambda inst: inst.query_binary_values("Fetch:arr:volt?", datatype="f", is_big_endian=False))


if __name__ == "__main__":
    main()
