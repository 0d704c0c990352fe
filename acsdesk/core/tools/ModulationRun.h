// Runs a modulation profile step by step on a one-second timer: the model behind the "AM and FM
// Modulation" dialog. The window wires its timer to OnTimer and reads the state back.
#pragma once

#include "tools/ModulationProfile.h"

#include <vector>

namespace acs {

class CACPowerSource;

// What the run needs from the program: the document's source and the main panel's present output.
class ModulationHost
{
public:
	virtual ~ModulationHost() = default;
	// nullptr when there is no source.
	virtual CACPowerSource* Source() = 0;
	// False when there is no main panel; otherwise its voltage and frequency settings.
	virtual bool PresentOutput(double& voltage, double& frequency) = 0;
};

class ModulationRun
{
public:
	static constexpr int TimerId = 1;
	static constexpr int TimerIntervalMs = 1000;

	explicit ModulationRun(ModulationHost& host) : m_host(host) {}

	// Starts the profile at its first step. Asks before running with the output off. The first step is
	// remembered in the application profile once it started.
	void Run(const std::vector<ModulationStep>& steps);
	// Programs step k and starts its time; false (and the run stopped) past the last step or for an
	// invalid step.
	bool StartStep(int k);
	// One timer tick: counts the step's time down, re-programs a swept step, moves on when it is over.
	void OnTimer();
	// Ends the run and restores the unmodulated output.
	void Stop();

	bool IsRunning() const { return m_index != -1; }
	bool TimerActive() const { return m_timerActive; }
	int CurrentStep() const { return m_index; }
	double Remaining() const { return m_remaining; }
	// "Run " while idle, "Abort" while running.
	const char* RunButtonCaption() const { return IsRunning() ? "Abort" : "Run "; }

private:
	// The source and output, or a message and false.
	bool Target(CACPowerSource*& source, double& voltage, double& frequency);

	ModulationHost& m_host;
	std::vector<ModulationStep> m_steps;
	int m_index = -1;
	double m_remaining = 0;
	bool m_timerActive = false;
};

} // namespace acs
