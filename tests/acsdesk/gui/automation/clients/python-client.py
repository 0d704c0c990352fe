#!/usr/bin/python3
"""Drives the automation server with python3-dbus, as a user's test script would: one line per call,
the member's name and its results. Arguments: the interface name and bus address of a working source,
then an interface name where nothing answers."""
import sys

import dbus

TIMEOUT = 30


def show(member, *results):
    print(member, *[float(r) if isinstance(r, dbus.Double) else r for r in results], flush=True)


def main():
    working, address, dead = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    bus = dbus.SessionBus()
    document = dbus.Interface(bus.get_object("Srcdesk.Document", "/Document"), "Srcdesk.Document")
    view_object = bus.get_object("Srcdesk.Document", "/View")
    view = dbus.Interface(view_object, "Srcdesk.View")
    properties = dbus.Interface(view_object, dbus.PROPERTIES_IFACE)

    show("Open", bool(document.Open(0, working, address, 5000, timeout=TIMEOUT)))
    show("SetOutput", bool(document.SetOutput(120.0, 5.0, 1, timeout=TIMEOUT)))
    ok, voltage, current = document.MeasureVoltCurr(timeout=TIMEOUT)
    show("MeasureVoltCurr", bool(ok), voltage, current)
    show("MeasureVoltage", view.MeasureVoltage(timeout=TIMEOUT))
    ok, values = view.MeasureVoltageArray(1000, 0, timeout=TIMEOUT)
    show("MeasureVoltageArray", bool(ok), *values)
    properties.Set("Srcdesk.View", "ResourceID", "bench 3")
    show("ResourceID", properties.Get("Srcdesk.View", "ResourceID"))
    try:
        view.MeasureVoltageArray(0, 0, timeout=TIMEOUT)
    except dbus.DBusException as error:
        show("Error", error.get_dbus_name())
    show("Open", bool(document.Open(0, dead, 5, 1000, timeout=TIMEOUT)))
    print("done", flush=True)


main()
