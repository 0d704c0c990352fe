#!/bin/sh
# Drives the automation server from the shell with gdbus, as a user's script would: one line of gdbus
# output per call. Arguments: the interface name and bus address of a working source, then an
# interface name where nothing answers.
set -e
call()
{
	path=$1 member=$2
	shift 2
	interface=Srcdesk.Document
	[ "$path" = /View ] && interface=Srcdesk.View
	printf '%s ' "$member"
	gdbus call --session --timeout 30 --dest Srcdesk.Document --object-path "$path" --method "$interface.$member" "$@"
}
call /Document Open 0 "$1" "$2" 5000
call /Document SetOutput 120 5 1
call /Document MeasureVoltCurr
call /View MeasureVoltage
call /View MeasureVoltageArray 1000 0
call /Document Open 0 "$3" 5 1000
echo done
