// The measurement selection words, the scalar readings they select and the readout texts shown for
// them.
#pragma once

#include "document/MeasurementLog.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace acs {

class CACPowerSource;

// Scalar bits are the bit positions 0..20 of a selection word; the position indexes the readings.
inline constexpr int MainReadingCount = 17;
inline constexpr int ExternalReadingCount = 21;

inline constexpr uint32_t SEL_TOTAL_POWER = 0x8000;
inline constexpr uint32_t SEL_SCALAR_BITS = 0xe01fffff;  // scalar and rank bits
inline constexpr uint32_t SEL_VOLTAGE_WAVEFORM = 0x200000;
inline constexpr uint32_t SEL_CURRENT_WAVEFORM = 0x400000;
inline constexpr uint32_t SEL_WAVEFORM_BITS = SEL_VOLTAGE_WAVEFORM | SEL_CURRENT_WAVEFORM;
inline constexpr uint32_t SEL_VOLTAGE_HARMONICS = 0x800000;
inline constexpr uint32_t SEL_VOLTAGE_HARMONIC_PHASES = 0x1000000;
inline constexpr uint32_t SEL_CURRENT_HARMONICS = 0x2000000;
inline constexpr uint32_t SEL_CURRENT_HARMONIC_PHASES = 0x4000000;
inline constexpr uint32_t SEL_NEUTRAL_HARMONICS = 0x8000000;
inline constexpr uint32_t SEL_NEUTRAL_HARMONIC_PHASES = 0x10000000;
inline constexpr uint32_t SEL_HARMONIC_BITS = 0x1f800000;
inline constexpr uint32_t SEL_AMPLITUDE_SPECTRA = 0xa800000;
inline constexpr uint32_t SEL_DISPLAY_BITS = 0x1fe00000;

// One scalar reading: its labels, unit, readout precision and the fetch that fills it.
struct ReadingInfo
{
	uint32_t bit;
	const char* mainLabel;  // nullptr: external input only
	const char* externalLabel;
	const char* unit;
	int precision;
	double (CACPowerSource::*read)();  // nullptr for the rank readings, which take a percentile
};

// Indexed by bit position.
const std::array<ReadingInfo, ExternalReadingCount>& ReadingTable();
// The position of a single bit.
int BitIndex(uint32_t bit);

struct MeasurementReadings
{
	MeasurementReadings();
	void ClearMain();
	void ClearExternal();

	std::array<double, MainReadingCount> main;
	std::array<double, ExternalReadingCount> external;
	// The external routine ran with a reading selected, so its log columns are filled.
	bool externalMeasured = false;
};

// One selected reading with where it comes from.
struct SelectedReading
{
	const ReadingInfo* info;
	bool external;
	double value;
	// The label without its trailing blank ("Vac", "extVac").
	std::string Name() const;
};

// Every selected reading, main output first, in display order.
std::vector<SelectedReading> SelectedReadings(const MeasurementReadings& readings, uint32_t mainMask, uint32_t extMask);

// The readout list: the texts of every selected reading, main output first, in display order.
std::vector<std::string> ReadoutTexts(const MeasurementReadings& readings, uint32_t mainMask, uint32_t extMask);
// Four texts per row.
int ReadoutRows(int textCount);
// The texts padded with " " to the readout list's 40 entries.
std::vector<std::string> PaddedReadouts(std::vector<std::string> texts);

// The readings in the measurement log's column order.
std::array<double, MainLogColumns> MainLogReadings(const MeasurementReadings& readings);
std::array<double, ExternalLogColumns> ExternalLogReadings(const MeasurementReadings& readings);

} // namespace acs
