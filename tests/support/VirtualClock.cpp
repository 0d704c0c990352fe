/*
 * Sleep returns at once, logging the duration and moving the tick count forward.
 */
#include "ScriptedServices.h"

VirtualClock::VirtualClock() { acs::InstallClock(this); }
VirtualClock::~VirtualClock() { acs::InstallClock(nullptr); }

void VirtualClock::Sleep(uint32_t milliseconds)
{
	m_sleeps.push_back(milliseconds);
	m_now += milliseconds;
}
