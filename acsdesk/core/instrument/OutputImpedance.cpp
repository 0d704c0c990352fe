/*
 * Transfers the impedance settings as three separate SCPI exchanges, so a failure midway leaves
 * the earlier ones done. Read relies on QueryText to throw, while Write passes each returned
 * result through Require.
 */
#include "instrument/OutputImpedance.h"

#include "instrument/CInstrument.h"
#include "instrument/ScpiText.h"


namespace acs {

namespace {

void Require(CInstrument& source, IoResult result)
{
	if (result != IO_SUCCESS)
		throw CAcSrcException(result, source.IO().GetLastError().text);
}

} // namespace

OutputImpedance OutputImpedance::Read(CInstrument& source)
{
	OutputImpedance impedance;
	impedance.real = ParseScpiNumber(source.QueryText("OUTP:IMP:REAL?"));
	impedance.reactive = ParseScpiNumber(source.QueryText("OUTP:IMP:REAC?"));
	impedance.enabled = ParseScpiInteger(source.QueryText("OUTP:IMP?")) != 0;
	return impedance;
}

void OutputImpedance::Write(CInstrument& source) const
{
	// Each result is checked before the next command goes out, so the state is not switched after
	// a rejected value.
	Require(source, source.SendValue("OUTP:IMP:REAL", real));
	// Written so that NaN is raised too.
	Require(source, source.SendValue("OUTP:IMP:REAC", reactive >= ReactiveMin ? reactive : ReactiveMin));
	Require(source, source.SendLong(std::string("OUTP:IMP ") + (enabled ? "1" : "0")));
}

} // namespace acs
