/*
 * Sends each change of the output settings to the document's source and keeps values in step with
 * what the source accepted. The handlers fetch the source, return quietly if there is none, and
 * issue their commands inside Reported; Require turns a failed result into an exception, which
 * Reported shows as a message. A changed setting is stored only after its command succeeded.
 * Per-phase work selects each phase it needs and then goes back to m_restorePhase. Changing the
 * range or output mode, recalling a state and resetting also make the views reconnect.
 */
#include "tools/OutputControl.h"

#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <exception>
#include <string>

namespace acs {

namespace {

constexpr double SlewMax = 9.9e37;

// A setter's failure becomes the exception that the handlers report with their context.
void Require(CACPowerSource& source, IoResult result)
{
	if (result != IO_SUCCESS)
		throw CAcSrcException(result, source.IO().GetLastError().text);
}

// Runs the operation; an exception is shown with the context in front. False after a message.
template <typename Operation>
bool Reported(const char* context, Operation&& operation)
{
	try
	{
		operation();
		return true;
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, context).ReportError();
		return false;
	}
}

} // namespace

// A positive delta lowers the rate: 200 with delta 1 becomes 198, with delta -1 it becomes 202.
// The step shrinks with the value, and a delta above 100 stops at 0.
double SteppedSlew(double value, int delta)
{
	return std::clamp(value - value * delta * 0.01, 0.0, SlewMax);
}

double SteppedPhase(double value, int delta)
{
	// 360 itself is kept; one more click up would make 360.1 and gives 0.
	const double stepped = value - delta * 0.1;
	return stepped > 360 || stepped < -360 ? 0 : stepped;
}

OutputControl::OutputControl(CAcsdeskDoc& document, int restorePhase)
	: m_document(document), m_restorePhase(std::clamp(restorePhase, 1, 3))
{
}

CACPowerSource* OutputControl::Source() const
{
	return m_document.GetSource();
}

bool OutputControl::HasCap(int cap) const
{
	return Source() && Source()->HasCap(cap);
}

bool OutputControl::RangesEnabled() const
{
	return HasCap(CAP_VOLT_RANGES);
}

bool OutputControl::OutputModeEnabled() const
{
	return HasCap(CAP_NEUTRAL);
}

bool OutputControl::DcControlsEnabled() const
{
	return HasCap(CAP_DC_OFFSET);
}

bool OutputControl::PerPhase() const
{
	// Goes by the mode held in values, not by a query, so values.threePhase must be current before
	// this is called.
	return HasCap(CAP_MULTI_PHASE) && values.threePhase;
}

bool OutputControl::Read()
{
	CACPowerSource* source = Source();
	if (!source)
		return false;
	ScopedWaitCursor wait;
	return Reported("Error getting AC source state:", [&] {
		// Starts as a copy so that fields not queried, such as stateNumber, survive, and so that a
		// query failing before the first assignment to values changes nothing.
		OutputControlValues read = values;
		read.voltageSlew = source->GetVoltageSlew();
		read.frequencySlew = source->GetFrequencySlew();
		if (source->HasCap(CAP_DC_OFFSET))
			read.dcOffsetSlew = source->GetDcOffsetSlew();
		read.powerOnRecall = source->GetPowerOnRecall();
		read.dcCoupled = source->IsDcCoupled();
		if (source->HasCap(CAP_VOLT_RANGES))
			read.highRange = source->GetVoltageRange() > 150;
		read.threePhase = source->HasCap(CAP_NEUTRAL) && source->GetOutputCount() != 1;
		// PerPhase looks at values, so the new mode must be in place before the choice below. If a
		// phase query then fails, the other new readings stay beside the old phases.
		values = read;
		if (PerPhase())
		{
			for (int phase = 1; phase <= 3; phase++)
			{
				Require(*source, source->SelectPhase(phase));
				read.phases[phase - 1] = source->GetPhase();
			}
			Require(*source, source->SelectPhase(m_restorePhase));
		}
		else
			read.phases[0] = source->GetPhase();
		values = read;
	});
}

void OutputControl::SpinSlew(SlewKind kind, int delta)
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	double& value = kind == SlewKind::Voltage ? values.voltageSlew
		: kind == SlewKind::Frequency		  ? values.frequencySlew
											  : values.dcOffsetSlew;
	const double stepped = SteppedSlew(value, delta);
	Reported("Error setting slew rate:", [&] {
		const IoResult result = kind == SlewKind::Voltage ? source->SetVoltageSlew(stepped)
			: kind == SlewKind::Frequency				  ? source->SetFrequencySlew(stepped)
														  : source->SetDcOffsetSlew(stepped);
		Require(*source, result);
		value = stepped;
	});
}

void OutputControl::SpinPhase(int phase, int delta)
{
	CACPowerSource* source = Source();
	if (!source || phase < 1 || phase > 3)
		return;
	const double stepped = SteppedPhase(values.phases[phase - 1], delta);
	Reported("Error setting phase rate:", [&] {
		const bool select = PerPhase();
		if (select)
			Require(*source, source->SelectPhase(phase));
		// The result is held back until the restore phase is selected again, so a refused angle
		// does not leave the source on the phase being set.
		const IoResult result = source->SetPhase(stepped);
		if (select)
			Require(*source, source->SelectPhase(m_restorePhase));
		Require(*source, result);
		values.phases[phase - 1] = stepped;
	});
}

void OutputControl::SetCoupling(bool dc)
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	Reported("Error setting AC source coupling:", [&] {
		Require(*source, source->SetCoupling(dc));
		values.dcCoupled = dc;
	});
}

void OutputControl::SetVoltageRange(bool high)
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	Reported("Error setting Voltage Range:", [&] {
		Require(*source, source->SetVoltageRange(high ? 300 : 150));
		if (const int number = source->ReadErrorQueue())
			CurrentPrompt().Show("Error number " + std::to_string(number) + ": " + source->ErrorText(number));
	});
	// Runs after a failure too: highRange is set only by reading the range back.
	Read();
	Reconnect();
}

void OutputControl::SetOutputMode(bool threePhase)
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	ScopedWaitCursor wait;
	Reported("Error setting number of outputs:", [&] {
		Require(*source, source->SetOutputCount(threePhase ? 3 : 1));
		values.threePhase = threePhase;
	});
	Reconnect();
}

void OutputControl::SetPowerOnRecall(bool on)
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	Reported("", [&] {
		Require(*source, source->SetPowerOnState(on));
		values.powerOnRecall = on;
	});
}

// Throws at the first refused command, with the earlier ones already in effect, so callers wrap it
// in Reported. Coupling, range and output mode are not included; their own handlers send them.
void OutputControl::SendValues(CACPowerSource& source)
{
	if (PerPhase())
	{
		for (int phase = 1; phase <= 3; phase++)
		{
			Require(source, source.SelectPhase(phase));
			Require(source, source.SetPhase(values.phases[phase - 1]));
		}
		Require(source, source.SelectPhase(m_restorePhase));
	}
	else
		Require(source, source.SetPhase(values.phases[0]));
	Require(source, source.SetVoltageSlew(values.voltageSlew));
	Require(source, source.SetFrequencySlew(values.frequencySlew));
	if (source.HasCap(CAP_DC_OFFSET))
		Require(source, source.SetDcOffsetSlew(values.dcOffsetSlew));
	Require(source, source.SetPowerOnState(values.powerOnRecall));
}

void OutputControl::Store()
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	Reported("", [&] {
		// *SAV stores the settings the instrument has at that moment, so the values must reach it
		// first. If one is refused, nothing is saved.
		SendValues(*source);
		Require(*source, source->SaveState(values.stateNumber));
	});
}

void OutputControl::Recall()
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	const bool recalled = Reported("", [&] { Require(*source, source->RecallState(values.stateNumber)); });
	Reconnect();
	// A recalled state replaces the source's settings, so values are out of date until they are
	// read. After a failed recall they are left as they were.
	if (recalled)
		Read();
}

void OutputControl::ResetSource()
{
	CACPowerSource* source = Source();
	if (!source)
		return;
	if (Reported("Error Resetting the AC source:", [&] { source->Reset(); }))
		Read();
	Reconnect();
}

bool OutputControl::Apply()
{
	CACPowerSource* source = Source();
	if (!source)
		return false;
	return Reported("Error updating AC source settings:", [&] { SendValues(*source); });
}

void OutputControl::Reconnect()
{
	m_document.UpdateAllViews(HINT_RECONNECT);
}

} // namespace acs
