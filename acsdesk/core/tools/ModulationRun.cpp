/*
 * Plays the steps of a modulation profile on the source, driven by timer ticks. Run copies the
 * steps and starts the first; OnTimer then counts the time down, re-programs a swept step and
 * moves on through StartStep, which calls Stop past the last one. Source and panel output are
 * fetched anew before each programming, so a change on the panel takes effect with the next one.
 */
#include "tools/ModulationRun.h"

#include "instrument/CACPowerSource.h"
#include "platform/UserPrompt.h"
#include "tools/ProgramModulation.h"

#include <exception>

namespace acs {

namespace {

constexpr const char* NoSourceText = "Error communicating with the AC source.";
constexpr const char* OutputOffText =
	"The output of the AC Source is OFF. Starting the modulation profile with the ouput off will have no effect. "
	"Do you still want to  start?";

} // namespace

bool ModulationRun::Target(CACPowerSource*& source, double& voltage, double& frequency)
{
	source = m_host.Source();
	if (source && m_host.PresentOutput(voltage, frequency))
		return true;
	CurrentPrompt().Show(NoSourceText);
	return false;
}

void ModulationRun::Run(const std::vector<ModulationStep>& steps)
{
	CACPowerSource* source;
	double voltage, frequency;
	if (!Target(source, voltage, frequency))
		return;
	bool outputOn;
	try
	{
		outputOn = source->GetOutputState();
	}
	catch (const std::exception& e)
	{
		ToAcSrcException(e, NoSourceText).ReportError();
		return;
	}
	if (!outputOn && CurrentPrompt().Ask({OutputOffText, {}, PromptButtons::YesNo, PromptIcon::Question}) != PromptAnswer::Yes)
		return;

	m_steps = steps;
	m_index = 0;
	if (StartStep(0) && !m_steps.empty())
		WriteFirstStepToProfile(m_steps.front());
}

bool ModulationRun::StartStep(int k)
{
	CACPowerSource* source;
	double voltage, frequency;
	if (!Target(source, voltage, frequency))
		return false;
	// The normal end of a profile: after the last of three steps OnTimer passes k = 3. An empty
	// profile gets here with k = 0.
	if (k < 0 || k >= static_cast<int>(m_steps.size()))
	{
		Stop();
		return false;
	}
	m_index = k;
	const ModulationStep& step = m_steps[k];
	if (!step.IsValid())
	{
		Stop();
		return false;
	}
	if (step.type == MOD_AM || step.type == MOD_FM)
		ProgramModulation(*source, step.type, voltage, frequency, step.startDepth, step.startRate, true);
	else if (step.type == MOD_NONE)
		ProgramModulation(*source, MOD_NONE, voltage, frequency, 0, 0, true);
	m_timerActive = true;
	m_remaining = step.sweepTime;
	return true;
}

void ModulationRun::OnTimer()
{
	if (!m_timerActive)
		return;
	// One second per tick: a 2.5 s step has 1.5, 0.5 and then -0.5 left, so it ends on the third
	// tick.
	m_remaining -= 1;
	if (m_remaining > 0)
	{
		const ModulationStep& step = m_steps[m_index];
		if (step.sweepType == SWEEP_NONE || (step.type != MOD_AM && step.type != MOD_FM))
			return;
		CACPowerSource* source;
		double voltage, frequency;
		if (!Target(source, voltage, frequency))
			return;
		// Turns the countdown into elapsed time: 10 s with 7 left is 3 s in. The remainder is
		// above 0 here, which keeps the sweep fraction below 1.
		const ModulationRateDepth now = step.At(step.sweepTime - m_remaining);
		ProgramModulation(*source, step.type, voltage, frequency, now.depth, now.rate, false);
		return;
	}
	if (m_index != -1)
	{
		m_timerActive = false;
		StartStep(m_index + 1);
	}
	else
		Stop();
}

void ModulationRun::Stop()
{
	// The state is cleared before Target is asked, so the run is over even when there is no source
	// to restore.
	m_timerActive = false;
	m_remaining = 0;
	m_index = -1;
	CACPowerSource* source;
	double voltage, frequency;
	if (Target(source, voltage, frequency))
		ProgramModulation(*source, MOD_NONE, voltage, frequency, 0, 0, true);
}

} // namespace acs
