/*
 * Turns measurement data into titled tables of finished text, so whoever lays them out needs no
 * knowledge of units or number formats. Only the connection description queries the source object;
 * the table functions work on the values handed to them.
 */
#include "report/ReportContent.h"

#include "instrument/CACPowerSource.h"

#include <cstdio>

namespace acs {

namespace {

// The format must take exactly one double. Results beyond 63 characters are cut.
std::string Format(const char* format, double value)
{
	char text[64];
	std::snprintf(text, sizeof text, format, value);
	return text;
}

} // namespace

std::string ConnectionDescription(const CACPowerSource& source, bool simulated)
{
	// Tested first, so a simulated connection is described without consulting the source.
	if (simulated)
		return "Simulation";
	switch (source.GetIOType())
	{
	case IOT_QXIB:
		return "IEEE-488 through orna32, " + source.GetInterfaceName() + "," + std::to_string(source.GetAddress());
	case IOT_GPIB:
		return "IEEE-488 through NI-488.2, board " + std::to_string(source.IO().GetBoardIndex()) + ", address "
			+ std::to_string(source.GetAddress());
	case IOT_SERIAL:
		return "RS-232, COM" + std::to_string(source.IO().GetComPort()) + ", "
			+ std::to_string(source.IO().GetBaudRate()) + " baud";
	case IOT_SIMULATION: return "Simulation";
	}
	return "Unknown";
}

ReportTable OutputSettingsTable(const OutputSettings& s)
{
	ReportTable table{"Output settings", {}, {}};
	table.rows = {
		{"Output", s.outputOn ? "ON" : "OFF"},
		{"Voltage", Format("%.3f V rms", s.values.voltage)},
		{"DC offset", Format("%.3f V", s.values.dcOffset)},
		{"Frequency", Format("%.3f Hz", s.values.frequency)},
		{"Current limit", Format("%.3f A rms", s.values.currentLimit)},
		{"Peak current limit", Format("%.3f A", s.values.peakCurrent)},
		{"Waveshape", s.waveshape},
		{"Phase", s.allPhases ? "all" : std::to_string(s.phase)},
	};
	// Inserted before the last row, which puts it between Waveshape and Phase; reordering the rows
	// above moves it.
	if (s.voltageRange > 0)
		table.rows.insert(table.rows.end() - 1, {"Voltage range", Format("%.0f V", s.voltageRange)});
	return table;
}

ReportTable ReadingsTable(const std::vector<SelectedReading>& readings)
{
	ReportTable table{"Readings", {"Reading", "Value", "Unit"}, {}};
	// Each reading must have its info set, as the unit is taken from it. NO_READING is a marker
	// value and must not be printed as a number.
	for (const SelectedReading& reading : readings)
		table.rows.push_back({reading.Name(), reading.value == NO_READING ? "----" : Format("%.6g", reading.value),
			reading.info->unit});
	return table;
}

ReportTable HarmonicTable(const HarmonicCheckResult& check, HarmonicLimitClass limitClass)
{
	ReportTable table{"Harmonic currents, " + HarmonicClassName(limitClass) + " limits",
		{"Harmonic", "Reading (A)", "Limit (A)", "Of limit", ""}, {}};
	// The index is the harmonic's order, so amplitudes[3] is compared with the limit for harmonic
	// 3.
	for (size_t n = 0; n < check.amplitudes.size(); n++)
	{
		const double limit = HarmonicLimit(limitClass, static_cast<int>(n), check.activePower);
		// No positive limit means no row, which also keeps the percentage below from dividing by
		// zero.
		if (limit <= 0)
			continue;
		const double reading = check.amplitudes[n];
		// A NaN fails both comparisons and so counts as not measured.
		const bool measured = reading >= 0 && reading < NO_READING;
		// A reading of 0.5 A against a limit of 0.4 A shows "125 %" and "above"; one exactly at
		// the limit gets no mark.
		table.rows.push_back({std::to_string(n), measured ? Format("%.4f", reading) : "----", Format("%.4f", limit),
			measured ? Format("%.0f %%", 100 * reading / limit) : "",
			measured && reading > limit ? "above" : ""});
	}
	return table;
}

} // namespace acs
