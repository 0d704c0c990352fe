"""Times QUERIES "*IDN?" queries through pyvisa-py's VXI-11 client to inst0 on 127.0.0.1 (found through
the portmapper on port 111); prints the seconds taken."""
import sys
import time

import pyvisa

queries = int(sys.argv[1])
resource = pyvisa.ResourceManager("@py").open_resource("TCPIP::127.0.0.1::inst0::INSTR")
resource.timeout = 5000
resource.query("*IDN?")
start = time.perf_counter()
for _ in range(queries):
    resource.query("*IDN?")
print(time.perf_counter() - start)
resource.close()
