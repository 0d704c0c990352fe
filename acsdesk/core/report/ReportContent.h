// What a measurement report says, as text tables: the connection, the output settings, the readings with
// their units and the harmonic pre-test. The program lays them out on pages.
#pragma once

#include "analysis/HarmonicLimits.h"
#include "measurement/Readings.h"
#include "panel/OutputPanel.h"

#include <string>
#include <vector>

namespace acs {

class CACPowerSource;

struct ReportTable
{
	std::string title;
	std::vector<std::string> header;  // empty: a two-column list of names and values
	std::vector<std::vector<std::string>> rows;
};

// "IEEE-488 through orna32, qxib7,5", "Simulation" and the like.
std::string ConnectionDescription(const CACPowerSource& source, bool simulated);

struct OutputSettings
{
	PanelValues values;
	std::string waveshape;
	int phase = 1;
	bool allPhases = false;
	bool outputOn = false;
	double voltageRange = 0;  // 0 for a source without voltage ranges: no row
};

ReportTable OutputSettingsTable(const OutputSettings& settings);
// Name, value, unit of every selected reading; a reading not measured shows "----".
ReportTable ReadingsTable(const std::vector<SelectedReading>& readings);
// Harmonic, reading, limit, percent of the limit and a mark for those above it, for every limited harmonic.
ReportTable HarmonicTable(const HarmonicCheckResult& check, HarmonicLimitClass limitClass);

} // namespace acs
