#!/usr/bin/python3
"""The harmonic pre-test and the report through python3-dbus, one line per call. Arguments: the
interface name and bus address of a source driving a rectifier, and an absolute path for the report."""
import sys

import dbus

TIMEOUT = 30


def show(member, *results):
    print(member, *[float(r) if isinstance(r, dbus.Double) else r for r in results], flush=True)


def error_name(call, *arguments):
    try:
        call(*arguments, timeout=TIMEOUT)
    except dbus.DBusException as error:
        return error.get_dbus_name()
    return "none"


def main():
    interface_name, address, report = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    bus = dbus.SessionBus()
    document = dbus.Interface(bus.get_object("Srcdesk.Document", "/Document"), "Srcdesk.Document")
    view_object = bus.get_object("Srcdesk.Document", "/View")
    view = dbus.Interface(view_object, "Srcdesk.View")

    xml = dbus.Interface(view_object, "org.freedesktop.DBus.Introspectable").Introspect()
    show("Described", '<method name="HarmonicCheck">' in xml and '<method name="ExportReport">' in xml)
    show("Open", bool(document.Open(0, interface_name, address, 5000, timeout=TIMEOUT)))
    show("SetOutput", bool(document.SetOutput(230.0, 10.0, 1, timeout=TIMEOUT)))
    passed, worst, ratio = view.HarmonicCheck("A", timeout=TIMEOUT)
    show("HarmonicCheck", bool(passed), int(worst), float(ratio))
    show("UnknownClass", error_name(view.HarmonicCheck, "B"))
    view.ExportReport(report, timeout=TIMEOUT)
    show("ExportReport", "written")
    show("RelativeReport", error_name(view.ExportReport, "report.pdf"))
    show("UnwritableReport", error_name(view.ExportReport, "/nonexistent-folder/report.pdf"))
    print("done", flush=True)


main()
