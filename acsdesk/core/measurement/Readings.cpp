/*
 * Turns the two selection words into ordered readings and texts. A reading's bit position is its
 * index in the table and in the main and external arrays, so one bit finds its label, unit,
 * precision and stored value. SelectedReadings walks the display orders and picks the masked bits,
 * ReadoutTexts formats its result, and the log functions copy the same arrays out in column order.
 */
#include "measurement/Readings.h"

#include "analysis/EngFormatter.h"
#include "document/MeasurementLog.h"
#include "instrument/CACPowerSource.h"

#include <bit>

namespace acs {

namespace {

using S = CACPowerSource;

// Entry i must hold bit 1 << i, because the table is read by bit position and nothing here checks
// the match: 0x400 is entry 10. The last four entries have no main label or fetch function, and
// the main array ends at index 16, so their bits must stay out of MainReadoutOrder.
constexpr std::array<ReadingInfo, ExternalReadingCount> Table = {{
	{0x1, "Vac ", "extVac ", "V", 3, &S::ReadVoltageAC},
	{0x2, "Vac+dc ", "extVac+dc ", "V", 3, &S::ReadVoltageACDC},
	{0x4, "Vdc ", "extVdc ", "V", 3, &S::ReadVoltageDC},
	{0x8, "Vthd ", "extVthd ", "%", 3, &S::ReadVoltageTHD},
	{0x10, "Iac ", "extIac ", "A", 4, &S::ReadCurrentAC},
	{0x20, "Iac+dc ", "extIac+dc ", "A", 4, &S::ReadCurrentACDC},
	{0x40, "Ithd ", "extIthd ", "%", 4, &S::ReadCurrentTHD},
	{0x80, "Idc ", "extIdc ", "A", 4, &S::ReadCurrentDC},
	{0x100, "Ipeak ", "extIpeak ", "A", 4, &S::ReadPeakCurrent},
	{0x200, "Icrest ", "extIcrest ", "", 3, &S::ReadCrestFactor},
	{0x400, "AC Pwr ", "extAC Pwr ", "W", 3, &S::ReadRealPower},
	{0x800, "App Pwr ", "extApp Pwr ", "VA", 3, &S::ReadApparentPower},
	{0x1000, "Pwr Fact ", "extPwr Fact ", "", 3, &S::ReadPowerFactor},
	{0x2000, "React Pwr ", "extReact Pwr ", "W", 3, &S::ReadReactivePower},
	{0x4000, "DC Pwr ", "extDC Pwr ", "W", 3, &S::ReadPower},
	{0x8000, "Total Pwr ", "extTotal Pwr ", "W", 3, &S::ReadTotalPower},
	{0x10000, "Freq ", "ext Freq ", "Hz", 4, &S::ReadFrequency},
	{0x20000, nullptr, "extV high ", "V", 4, nullptr},
	{0x40000, nullptr, "extV low ", "V", 4, nullptr},
	{0x80000, nullptr, "extV max ", "V", 4, nullptr},
	{0x100000, nullptr, "extV min ", "V", 4, nullptr},
}};

constexpr uint32_t MainReadoutOrder[] = {0x4, 0x1, 0x2, 0x8, 0x10000, 0x80, 0x10, 0x20, 0x40, 0x100, 0x200, 0x4000,
	0x400, 0x800, 0x2000, 0x1000, 0x8000};
constexpr uint32_t ExternalReadoutOrder[] = {0x4, 0x1, 0x2, 0x8, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x80,
	0x10, 0x20, 0x40, 0x100, 0x200, 0x4000, 0x400, 0x800, 0x2000, 0x1000, 0x8000};

// Room for 17 main and 21 external readings, 38 together, with two slots left.
constexpr size_t ReadoutSlots = 40;

} // namespace

const std::array<ReadingInfo, ExternalReadingCount>& ReadingTable()
{
	return Table;
}

int BitIndex(uint32_t bit)
{
	// 0x10000 gives 16, the last main index; 0 would give 32, past the end of both arrays, so
	// callers pass a set bit.
	return std::countr_zero(bit);
}

MeasurementReadings::MeasurementReadings()
{
	// The arrays have no initialisers of their own, so they hold no defined values until these
	// calls.
	ClearMain();
	ClearExternal();
}

void MeasurementReadings::ClearMain()
{
	main.fill(NO_READING);
}

void MeasurementReadings::ClearExternal()
{
	external.fill(NO_READING);
	externalMeasured = false;
}

std::string SelectedReading::Name() const
{
	std::string name = external ? info->externalLabel : info->mainLabel;
	while (!name.empty() && name.back() == ' ')
		name.pop_back();
	return name;
}

std::vector<SelectedReading> SelectedReadings(const MeasurementReadings& readings, uint32_t mainMask, uint32_t extMask)
{
	std::vector<SelectedReading> selected;
	for (uint32_t bit : MainReadoutOrder)
	{
		if ((mainMask & bit) == 0)
			continue;
		const auto index = size_t(BitIndex(bit));
		selected.push_back({&Table[index], false, readings.main[index]});
	}
	for (uint32_t bit : ExternalReadoutOrder)
	{
		if ((extMask & bit) == 0)
			continue;
		const auto index = size_t(BitIndex(bit));
		selected.push_back({&Table[index], true, readings.external[index]});
	}
	return selected;
}

std::vector<std::string> ReadoutTexts(const MeasurementReadings& readings, uint32_t mainMask, uint32_t extMask)
{
	std::vector<std::string> texts;
	for (const SelectedReading& reading : SelectedReadings(readings, mainMask, extMask))
		texts.push_back(CEngFormatter(reading.value, reading.info->precision,
			reading.external ? reading.info->externalLabel : reading.info->mainLabel, reading.info->unit)
				.Text());
	return texts;
}

int ReadoutRows(int textCount)
{
	// Rounds up: 5 texts give (5 + 3) / 4 = 2 rows, and 0 texts give none.
	return (textCount + 3) / 4;
}

std::vector<std::string> PaddedReadouts(std::vector<std::string> texts)
{
	if (texts.size() < ReadoutSlots)
		texts.resize(ReadoutSlots, " ");
	return texts;
}

std::array<double, MainLogColumns> MainLogReadings(const MeasurementReadings& readings)
{
	std::array<double, MainLogColumns> columns{};
	for (size_t i = 0; i < columns.size(); ++i)
	{
		const uint32_t bit = MainLogBits[i];
		// A zero in MainLogBits marks a column without a reading, and it must be caught before
		// BitIndex.
		columns[i] = bit == 0 ? NO_READING : readings.main[size_t(BitIndex(bit))];
	}
	return columns;
}

std::array<double, ExternalLogColumns> ExternalLogReadings(const MeasurementReadings& readings)
{
	std::array<double, ExternalLogColumns> columns{};
	for (size_t i = 0; i < columns.size(); ++i)
		columns[i] = readings.external[size_t(BitIndex(ExternalLogBits[i]))];
	return columns;
}

} // namespace acs
