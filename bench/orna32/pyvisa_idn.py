"""Times QUERIES "*IDN?" queries through pyvisa-py to 127.0.0.1:PORT; prints the seconds taken."""
import sys
import time

import pyvisa

port, queries = int(sys.argv[1]), int(sys.argv[2])
resource = pyvisa.ResourceManager("@py").open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET")
resource.read_termination = "\n"
resource.write_termination = "\n"
resource.query("*IDN?")
start = time.perf_counter()
for _ in range(queries):
    resource.query("*IDN?")
print(time.perf_counter() - start)
resource.close()
