/*
 * Searches the instrument interfaces for a supported source and offers it to the user.
 * AutoDetectSource tries QXIB, GPIB and serial in turn; for each, FindSource has ProbeNext open
 * the next address that responds, sends *IDN? and lets IsSupportedIdentity judge the reply. The
 * scan position lives in the global g_scan, so a call without restart continues after the last
 * hit, and a new kind must begin with restart set. If no source is accepted, the previous
 * interface settings are put back; an accepted source is left open.
 */
#include "transport/AutoDetect.h"

#include "instrument/CACPowerSource.h"
#include "transport/OrnaBinding.h"
#include "platform/UserPrompt.h"

#include <array>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <vector>

namespace acs {

namespace {

constexpr int MaxAddress = 30;
constexpr int LastGpibBoard = 3;
constexpr int LastComPort = 4;
constexpr int LibraryProbeTimeoutMs = 100;
constexpr int SerialProbeTimeoutMs = 1000;
constexpr int SearchTimeoutMs = 2000;
constexpr int SerialFoundTimeoutMs = 10000;
// Room enough to see that an identity is longer than a supported one can be.
constexpr size_t IdentityCapacity = 1024;

constexpr std::array SupportedModels{3520, 3521, 3522, 3527, 3560, 3574, 3575, 3576};

// The scan position, shared by every probe of the program; a restart begins a new scan of a kind.
struct ScanPosition
{
	int address = -1;  // -1: the scan of the kind is exhausted
	std::vector<int> units;
	size_t unitIndex = 0;
	int board = -1;
	std::string interfaceName;
	int comPort = -1;
	// Loaded for the library kind's scan only, so that a later configuration is read afresh.
	OrnaBinding library;
};

ScanPosition g_scan;

// Moves the scan to the next logical unit of the library; false (with the result) when none is left.
bool NextLibraryUnit(int& result)
{
	if (g_scan.unitIndex >= g_scan.units.size())
	{
		// Address -1 makes later calls without restart return at once instead of using the
		// unloaded library.
		g_scan.address = -1;
		g_scan.library.Unload();
		result = -1;
		return false;
	}
	ConfigRecord record{};
	const int error = g_scan.library.igetluinfo(g_scan.units[g_scan.unitIndex++], &record);
	if (error != 0)
	{
		g_scan.address = -1;
		g_scan.library.Unload();
		result = error;
		return false;
	}
	// The name may fill the whole array without a terminator, so its length is bounded by the
	// array size.
	g_scan.interfaceName.assign(record.symbolicName, strnlen(record.symbolicName, sizeof record.symbolicName));
	g_scan.address = 0;
	return true;
}

// Cuts the next comma-separated field off rest; the returned view points into the caller's text.
// Blanks before a comma stay in the field, so "QX ,3520" yields "QX " and is refused.
std::string_view Field(std::string_view& rest)
{
	const size_t comma = rest.find(',');
	std::string_view field = rest.substr(0, comma);
	rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
	// The blank after each comma of the pattern skips any white space before the next field.
	while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n' || rest.front() == '\r'))
		rest.remove_prefix(1);
	return field;
}

} // namespace

bool IsSupportedIdentity(std::string_view reply)
{
	if (reply.size() > MaxIdentityLength)
		return false;
	std::string_view rest = reply;
	const std::string_view maker = Field(rest);
	if (maker != "KORVANE" && maker != "QX")
		return false;
	const std::string_view model = Field(rest);
	int number = 0;
	// Only the leading digits count: "3520A" gives 3520 and is supported, while "35201" gives
	// 35201 and is not.
	const auto [end, error] = std::from_chars(model.data(), model.data() + model.size(), number);
	if (error != std::errc() || end == model.data())
		return false;
	for (int supported : SupportedModels)
		if (number == supported)
			return true;
	return false;
}

// Returns 0 with an instrument open at the next position, -1 when the scan is over, 1 when a
// serial port reports IO_REMOTE_FAILED, or an error code from loading or asking the library. The
// serial scan leaves interfaceName and address untouched and does not use timeoutMs.
int CInstrumentIO::ProbeNext(std::string& interfaceName, int& address, bool restart, int timeoutMs)
{
	switch (m_type)
	{
	case IOT_QXIB:
		if (restart)
		{
			const int* list = nullptr;
			g_scan.units.clear();
			g_scan.unitIndex = 0;
			// Starting at the last address makes the first increment overflow, which fetches the
			// first unit and sets address 0.
			g_scan.address = MaxAddress;
			g_scan.library.Unload();
			if (g_scan.library.Load() != OrnaBinding::LoadResult::Loaded)
			{
				g_scan.address = -1;
				return IO_LIBRARY_LOAD_FAILED;
			}
			if (!g_scan.library.igetlulist || !g_scan.library.igetluinfo)
			{
				g_scan.address = -1;
				g_scan.library.Unload();
				return IO_LIBRARY_CORRUPTED;
			}
			const int error = g_scan.library.igetlulist(&list);
			if (error != 0)
			{
				g_scan.address = -1;
				g_scan.library.Unload();
				return error;
			}
			for (; list && *list != -1; list++)
				g_scan.units.push_back(*list);
		}
		for (;;)
		{
			if (g_scan.address < 0)
				return -1;
			int result;
			if (++g_scan.address > MaxAddress && !NextLibraryUnit(result))
				return result;
			if (Open(IOT_QXIB, g_scan.interfaceName, g_scan.address, LibraryProbeTimeoutMs) == IO_SUCCESS)
			{
				// Probing uses a short timeout of 100 ms per address; the caller's timeout applies
				// to the instrument found.
				SetTimeout(timeoutMs);
				interfaceName = g_scan.interfaceName;
				address = g_scan.address;
				return 0;
			}
		}
	case IOT_GPIB:
		if (restart)
		{
			g_scan.board = -1;
			// The first step overflows to board 0, address 0; boards 0 to 3 then give up to 4 * 31
			// = 124 attempts.
			g_scan.address = MaxAddress;
		}
		for (;;)
		{
			if (g_scan.address < 0)
				return -1;
			if (++g_scan.address > MaxAddress)
			{
				if (++g_scan.board > LastGpibBoard)
				{
					g_scan.address = -1;
					return -1;
				}
				char name[16];
				std::snprintf(name, sizeof name, "gpib%d", g_scan.board);
				g_scan.interfaceName = name;
				g_scan.address = 0;
			}
			if (Open(IOT_GPIB, g_scan.interfaceName, g_scan.address, timeoutMs, g_scan.board, m_baudRate, m_parity,
					m_comPort) == IO_SUCCESS)
			{
				interfaceName = g_scan.interfaceName;
				address = g_scan.address;
				return 0;
			}
		}
	case IOT_SERIAL:
	{
		g_scan.comPort = restart ? 1 : g_scan.comPort + 1;
		// After the end comPort is -1, so another call without restart gives 0 and ends here
		// again.
		if (g_scan.comPort < 1 || g_scan.comPort > LastComPort)
		{
			g_scan.comPort = -1;
			return -1;
		}
		// Opening the port also puts the source in remote mode.
		const IoResult result = Open(IOT_SERIAL, m_interfaceName, m_address, SerialProbeTimeoutMs, m_boardIndex,
			m_baudRate, m_parity, g_scan.comPort);
		if (result == IO_SUCCESS)
			return 0;
		if (result == IO_REMOTE_FAILED)
			return 1;
		// A port that does not open ends the serial scan.
		return -1;
	}
	default:
		return -1;
	}
}

int CACPowerSource::FindSource(std::string& interfaceName, int& address, bool restart, int timeoutMs)
{
	int result = m_io.ProbeNext(interfaceName, address, restart, timeoutMs);
	while (result == 0)
	{
		std::string reply;
		RaiseOnFailure(m_io.Query("*IDN?", reply, IdentityCapacity));
		if (IsSupportedIdentity(reply))
			return 0;
		// An opened instrument with an unsupported identity is closed before the next probe, which
		// resumes the scan without restart.
		Close();
		result = m_io.ProbeNext(interfaceName, address, false, timeoutMs);
	}
	return result;
}

bool AutoDetectSource(CACPowerSource& source, AutoDetectResult& result)
{
	ScopedWaitCursor waitCursor;
	CInstrumentIO& io = source.IO();
	const IOType previousType = io.GetType();
	const std::string previousName = io.GetInterfaceName();
	const int previousAddress = io.GetAddress();
	const int previousTimeout = io.GetTimeout();
	const int previousBoard = io.GetBoardIndex();
	const int previousComPort = io.GetComPort();
	source.Close();

	struct Kind
	{
		IOType type;
		const char* label;
	};
	for (const Kind& kind : {Kind{IOT_QXIB, "QXIB"}, Kind{IOT_GPIB, "GPIB"}, Kind{IOT_SERIAL, "Serial"}})
	{
		// ProbeNext chooses its scan by this type, so it must be set before FindSource.
		io.SetType(kind.type);
		std::string name;
		int address = -1;
		// FindSource runs once per kind, with restart set, so a No moves on to the next kind
		// rather than to another source of the same one.
		if (source.FindSource(name, address, true, SearchTimeoutMs) == 0)
		{
			const std::string model = source.IdentifyModel();
			char text[1024];
			if (kind.type == IOT_SERIAL)
			{
				const std::string device = CSerialIO::DevicePath(io.GetComPort());
				std::snprintf(text, sizeof text,
					"Found an QX %s power supply on Serial Port COM%d (%s)\nWould you like to use this power supply?",
					model.c_str(), io.GetComPort(), device.c_str());
			}
			else
				std::snprintf(text, sizeof text,
					"Found an QX %s power supply on %s, %s address %d\nWould you like to use this power supply?",
					model.c_str(), kind.label, name.c_str(), address);
			if (CurrentPrompt().Ask({text, {}, PromptButtons::YesNo, PromptIcon::Question}) == PromptAnswer::Yes)
			{
				// The result is written only after a Yes; a false return leaves it unchanged.
				result = AutoDetectResult{};
				result.type = kind.type;
				// The serial scan does not fill name and address, so its values come from the I/O
				// object.
				result.interfaceName = kind.type == IOT_SERIAL ? io.GetInterfaceName() : name;
				if (kind.type == IOT_SERIAL)
				{
					result.comPort = io.GetComPort();
					result.baudRate = io.GetBaudRate();
					result.parity = io.GetParity();
					result.boardIndex = io.GetBoardIndex();
					result.timeoutMs = SerialFoundTimeoutMs;
				}
				else
					result.address = address;
				return true;
			}
		}
		source.Close();
	}

	source.Close();
	io.SetInterface(previousName, previousType);
	io.SetAddress(previousAddress);
	// The probes changed these as well; the user's values come back with the rest.
	io.SetTimeout(previousTimeout);
	io.SetBoardIndex(previousBoard);
	io.SetComPort(previousComPort);
	// Only a simulated source is reopened; with another previous type the source stays closed on
	// return.
	if (previousType == IOT_SIMULATION)
		source.Open();
	CurrentPrompt().Show("Auto-Detect did not find any QX AC Sources connected to this computer Please check the "
						 "interface connections and make sure the proper drivers are installed and working.",
		PromptIcon::Warning);
	return false;
}

} // namespace acs
