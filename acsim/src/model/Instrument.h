// The AC source: its settings, transient system (step, pulse and list modes), trigger-out line,
// waveform memory and acquisition, over a time-domain model of the output and the load.
#pragma once

#include "Analysis.h"
#include "Clock.h"
#include "ErrorQueue.h"
#include "Load.h"
#include "ModelCatalog.h"
#include "OutputTimeline.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace acsim {

// The functions the transient system drives, each with its own mode.
enum class Function { Voltage, VoltageSlew, Frequency, FrequencySlew, Offset, OffsetSlew, Phase, PeakCurrent, Shape };
constexpr int kFunctionCount = 9;
enum class Mode { Fixed, Step, Pulse, List };
enum class TriggerSource { Immediate, Bus, Ttlt };
enum class TtltSource { BeginOfTransient, EndOfTransient, List };

constexpr int kRecordPoints = 4096;
constexpr int kSavedStates = 16;

struct PhaseSettings
{
	double voltage = 0, voltageTrig = 0;
	double voltageSlew = kNoValue, voltageSlewTrig = kNoValue;
	double offset = 0, offsetTrig = 0;
	double offsetSlew = kNoValue, offsetSlewTrig = kNoValue;
	double phase = 0, phaseTrig = 0;
	double current = 0;
	double peakCurrent = 0, peakCurrentTrig = 0;
	std::string shape = "SINUSOID", shapeTrig = "SINUSOID";
	std::vector<double> listVoltage, listVoltageSlew, listOffset, listOffsetSlew, listPhase, listPeakCurrent;
	std::vector<std::string> listShape;
};

// Everything "*SAV" keeps and "*RST" sets.
struct Settings
{
	std::array<PhaseSettings, kMaxPhases> phases;
	double frequency = 60, frequencyTrig = 60;
	double frequencySlew = kNoValue, frequencySlewTrig = kNoValue;
	std::vector<double> listDwell, listFrequency, listFrequencySlew;
	std::vector<bool> listTtlt;
	double listCount = 1; // kNoValue: forever
	bool listStepAuto = true;
	std::array<Mode, kFunctionCount> modes{};
	double pulseWidth = 0.00833, pulsePeriod = 0.01667, pulseCount = 1;
	bool outputOn = false;
	bool dcCoupled = true;
	OutputImpedance impedance{false, 0, 0.00002};
	double clipPercent = 10;
	bool fmOn = false;
	double fmFrequency = 0, fmDeviation = 0;
	int voltageRange = 300;
	int outputs = 1;
	std::string systemConfig = "NORM";
	bool ttltOn = false;
	TtltSource ttltSource = TtltSource::BeginOfTransient;
	TriggerSource transientSource = TriggerSource::Immediate;
	double transientDelay = 0;
	bool syncToPhase = false;
	double syncPhase = 0;
	bool continuous = false;
	TriggerSource acquisitionSource = TriggerSource::Immediate;
	double sampleInterval = 25e-6;
	int offsetPoints = 0;
};

// One acquisition: 4096 samples per phase of the output and of the analyzer input.
class Record
{
public:
	double dt = 25e-6;
	int phases = 1;
	std::array<std::vector<double>, kMaxPhases> voltage, current, extVoltage, extCurrent;
	std::vector<double> neutral;

	// sensor 1 = the output, 2 = the analyzer input; phase 0-based.
	const std::vector<double>& Voltage(int sensor, int phase) const { return sensor == 2 ? extVoltage[phase] : voltage[phase]; }
	const std::vector<double>& Current(int sensor, int phase) const { return sensor == 2 ? extCurrent[phase] : current[phase]; }
	const Readings& For(int sensor, int phase) const;
	const Spectrum& NeutralSpectrum() const;
	// Replies already formatted from this record, by the caller's slot number: a record never changes, and
	// clients fetch the same array again and again. Shared, so that a reply leaves without a copy.
	std::shared_ptr<const std::string>& FormattedReply(int slot) const { return m_formatted[slot]; }

private:
	mutable std::map<int, std::shared_ptr<const std::string>> m_formatted;
	mutable std::array<std::optional<Readings>, 2 * kMaxPhases> m_readings;
	mutable std::optional<Spectrum> m_neutral;
};

class Instrument
{
public:
	Instrument(const ModelInfo& model, const LoadSpec& load, const EutSpec& eut, const Clock& clock);

	const ModelInfo& Model() const { return m_model; }
	const Clock& Time() const { return m_clock; }
	ErrorQueue& Errors() { return m_errors; }
	// The programmed output as a function of time (the last few seconds of it).
	const OutputTimeline& Output() const { return m_timeline; }
	// Runs the transient system and the acquisition up to now; every command starts with it.
	void Advance();
	// The earliest time at which something will happen by itself (a transient step, an acquisition end).
	double NextEvent() const;

	Settings& Edit() { return m_settings; }
	const Settings& Get() const { return m_settings; }
	// After an edit: the output heads for the new settings from now on.
	void Apply();
	void Reset();
	void Save(int slot) { m_saved[slot] = m_settings; }
	void Recall(int slot);
	bool powerOnRecall = false;
	// "*SRE": the status byte bits that request service (IEEE 488.2; *RST and *CLS leave it).
	int serviceRequestEnable = 0;

	// Phase selection ("INST:NSEL", "INST:COUP") and sensor selection ("SENS:NSEL").
	int selectedPhase = 0;
	bool phasesCoupled = false;
	int sensor = 1;
	// The phases a per-phase setting goes to.
	std::vector<int> TargetPhases() const;

	double VoltageMax() const;
	double CurrentMax() const;
	double CurrentMaxAnyRange() const;
	double OffsetLimit() const { return m_model.dcOffset ? kDcOffsetLimit : 0; }
	// Peak the output can deliver: the RMS maximum's sine peak.
	bool WithinPeak(double voltage, double offset, const std::string& shape) const;

	// Waveform memory. Names compare without case and are stored upper-cased.
	static bool IsStandardShape(const std::string& name);
	// The stored form of a shape name: upper case, standard shapes by their long names ("SIN" -> "SINUSOID").
	static std::string ShapeName(const std::string& text);
	bool HasShape(const std::string& name) const;
	bool ShapeHasData(const std::string& name) const;
	int DefineShape(const std::string& name);          // 0 or an error number
	int SetShapeData(const std::string& name, const std::vector<double>& points);
	// The points a user shape was given; nullptr for standard shapes and unknown names.
	const std::vector<double>* ShapeData(const std::string& name) const;
	int DeleteShape(const std::string& name);
	std::vector<std::string> Catalog() const;
	std::shared_ptr<const Waveshape> Shape(const std::string& name) const;

	// Transient system (sequence 1).
	int Initiate();    // 0, 600 or 607
	void Trigger();    // "TRIG:IMM", or "*TRG" with the bus as source
	void Abort();
	bool TransientIdle() const { return m_transient.state == TransientState::Idle; }

	// Acquisition (sequence 3).
	void InitiateAcquisition();
	// "TRIG:SEQ3:IMM": an armed acquisition starts now whatever its trigger source.
	void TriggerAcquisitionNow();
	void BusTrigger();
	// Starts an acquisition now whatever the trigger set-up ("MEAS").
	void Measure();
	bool AcquisitionRunning() const { return m_acquisition.state != AcquisitionState::Idle; }
	// The last complete acquisition; made at once when there has never been one.
	const Record& LastRecord();

private:
	enum class TransientState { Idle, Initiated, Pending, Running };
	struct Transient
	{
		TransientState state = TransientState::Idle;
		bool list = false;
		bool pulse = false;
		size_t step = 0;
		double repeats = 0;
		bool pulseOn = false;
		double pulseStart = 0;
		double pulses = 0;
		double next = kNoValue;
	};
	enum class AcquisitionState { Idle, Armed, Triggered };
	struct Acquisition
	{
		AcquisitionState state = AcquisitionState::Idle;
		double armedAt = 0;
		double start = 0;
		double end = 0;
		double interval = 25e-6; // the sample interval in force when it was triggered
	};

	Settings DefaultSettings() const;
	OutputTarget Target() const;
	void Commit(double t);
	void HandleTransientEvent(double t);
	void BeginTransient(double t);
	void StartListStep(double t);
	void EndTransient(double t);
	void StartTransient(double t);
	void TriggerOut(double t);
	void TriggerAcquisition(double t);
	size_t ListLength() const;
	bool AnyMode(Mode mode) const;
	void Capture();
	double EutVoltage(int phase, double t) const;

	ModelInfo m_model;
	LoadSpec m_load;
	EutSpec m_eut;
	const Clock& m_clock;
	ErrorQueue m_errors;
	Settings m_settings;
	std::array<Settings, kSavedStates> m_saved;
	OutputTimeline m_timeline;
	Transient m_transient;
	Acquisition m_acquisition;
	std::shared_ptr<const Record> m_record;
	std::map<std::string, std::vector<double>> m_userShapes;
	std::map<std::string, std::shared_ptr<const Waveshape>> m_userShapeCache;
	double m_processed = 0;
};

} // namespace acsim
