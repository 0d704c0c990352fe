/*
 * Builds the log texts as strings and opens or writes no file itself. A measurement record
 * consists of the time stamp, the main columns and the external columns, in the order in which
 * MeasLogHeader sets the tags. The tag tables here, the bit tables in the header and the readings
 * arrays are all read by the same index, so a column has to be added or moved in all of them
 * together. The column functions add no line end; the caller closes the record.
 */
#include "document/MeasurementLog.h"

#include "instrument/ScpiText.h"

namespace acs {

namespace {

// Each tag is a comma and 12 characters, the width that Column and BlankColumn give, so headings
// stand above their values.
constexpr const char* MainTags[MainLogColumns] = {",<VoltageDc->", ",<Voltage--->", ",<VoltsAcDc->", ",<VoltageTHD>",
	",<Frequency->", ",<CurrentDc->", ",<Current--->", ",<CurrAcDc-->", ",<CurrTHD--->", ",<CurrPeak-->",
	",<CurrCFact->", ",<PowerDc--->", ",<PowerAC--->", ",<AppPower-->", ",<ReactPower>", ",<PwrFactor->",
	",<TotalPower>"};

constexpr const char* ExternalTags[ExternalLogColumns] = {",<Ext VDc--->", ",<Ext Volt-->", ",<Ext VAcDc->",
	",<Ext VTHD-->", ",<Ext Freq-->", ",<Ext IDc--->", ",<Ext IAc--->", ",<Ext IAcDc->", ",<Ext ITHD-->",
	",<Ext IPeak->", ",<Ext ICF--->", ",<Ext PwrDc->", ",<Ext PwrAC->", ",<Ext AppPwr>", ",<Ext ReaPwr>",
	",<Ext PwrFac>", ",<Ext TotPwr>", ",<Ext VHigh->", ",<Ext VLow-->", ",<Ext VMax-->", ",<Ext VMin-->"};

// Total power has a value only with several phases; both column functions leave it blank
// otherwise, even when its bit is selected.
constexpr uint32_t TotalPowerBit = 0x8000;
constexpr const char* BlankColumn = ",            ";

std::string Column(double value)
{
	return "," + FormatScpi("%12.5g", value);
}

} // namespace

std::string MeasLogTimeStamp(std::time_t time)
{
	std::tm local{};
	localtime_r(&time, &local);
	// The stamp needs 20 bytes with its terminator; strftime returns 0 if the text does not fit,
	// which gives an empty string.
	char text[32];
	const size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
	return std::string(text, length);
}

std::string MeasLogHeader(bool analyzerInput)
{
	std::string header = "<  date and time  >";
	for (const char* tag : MainTags)
	{
		header += tag;
	}
	if (analyzerInput)
	{
		for (const char* tag : ExternalTags)
		{
			header += tag;
		}
	}
	return header + "\n";
}

// With the mask 0x600433 the low bits 0x1, 0x2, 0x10, 0x20 and 0x400 fill five columns, the
// frequency column is filled as well, and the other eleven stay blank. Bits that match no column,
// here 0x600000, are ignored.
std::string MeasLogMainColumns(const std::array<double, MainLogColumns>& readings, uint32_t mainMask,
	double programmedFrequency, bool multiPhase)
{
	std::string text;
	for (int i = 0; i < MainLogColumns; ++i)
	{
		const uint32_t bit = MainLogBits[static_cast<size_t>(i)];
		if (bit == 0)
		{
			text += Column(programmedFrequency);
		}
		else if ((mainMask & bit) != 0 && (bit != TotalPowerBit || multiPhase))
		{
			text += Column(readings[static_cast<size_t>(i)]);
		}
		else
		{
			text += BlankColumn;
		}
	}
	return text;
}

std::string MeasLogExternalColumns(const std::array<double, ExternalLogColumns>& readings, uint32_t extMask,
	bool multiPhase, bool measured)
{
	std::string text;
	for (int i = 0; i < ExternalLogColumns; ++i)
	{
		const uint32_t bit = ExternalLogBits[static_cast<size_t>(i)];
		if (measured && (extMask & bit) != 0 && (bit != TotalPowerBit || multiPhase))
		{
			text += Column(readings[static_cast<size_t>(i)]);
		}
		else
		{
			text += BlankColumn;
		}
	}
	return text;
}

std::string WaveformBlockText(const WaveformBlockHeader* header, bool hasVoltage, bool hasCurrent,
	const std::vector<double>& x, const std::vector<double>& voltage, const std::vector<double>& current)
{
	std::string text;
	if (!hasVoltage && !hasCurrent)
	{
		return text;
	}
	if (header != nullptr)
	{
		// The spacing is taken from the first two points alone; with fewer than two it is reported
		// as 0.
		const double interval = x.size() > 1 ? x[1] - x[0] : 0.0;
		text += "Time of Waveform Measurement: " + MeasLogTimeStamp(header->time) + "\n";
		text += "  Shape of Measured Waveform: " + header->shape + "\n";
		text += " Sample Inverval Between Pts: " + FormatScpi("%8.3g\n", interval);
		text += " Waveform Phase(s) Displayed: " + (header->allPhases ? std::string("ALL") : std::to_string(header->phase)) + "\n";
		text += "                 RMS Voltage: " + FormatScpi("%8.6g\n", header->rmsVoltage);
		text += "           DC Offset Voltage: " + FormatScpi("%8.6g\n", header->dcOffset);
		text += "                   Frequency: " + FormatScpi("%8.6g\n", header->frequency);
		text += "               Current Limit: " + FormatScpi("%8.6g\n", header->currentLimit);
		text += "          Peak Current Limit: " + FormatScpi("%8.6g\n", header->peakCurrentLimit);
		text += "< Time  >";
		text += hasVoltage ? ",<Voltage>" : "";
		text += hasCurrent ? ",<Current>" : "";
		text += "\n";
	}
	// The time axis decides the number of rows; a voltage or current array shorter than it is
	// filled up with 0.
	for (size_t i = 0; i < x.size(); ++i)
	{
		text += FormatScpi("%9.6g", x[i]);
		if (hasVoltage)
		{
			text += "," + FormatScpi("%9.6g", i < voltage.size() ? voltage[i] : 0.0);
		}
		if (hasCurrent)
		{
			text += "," + FormatScpi("%9.6g", i < current.size() ? current[i] : 0.0);
		}
		text += "\n";
	}
	return text + "\n";
}

} // namespace acs
