/*
 * Drives one GPIB device through function pointers looked up in a shared library at run time. Open
 * loads the library on first use, gets a descriptor from ibdev and clears the device; Write, Read
 * and Query then work on that descriptor until Close takes it offline. The driver's status word
 * tells whether a call failed, and its error number then goes to SetError, which keeps the number
 * and builds the message. A null m_library means no driver, and the methods that need one report
 * this as error 0. Query is Write followed by a single Read.
 */
#include "CGpibIO.h"

#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace acs {

// The NI-488.2 calls and status words the device uses, bound by name from the first library found.
class NiLibrary
{
public:
	using IbdevFn = int (*)(int board, int pad, int sad, int tmo, int eot, int eos);
	using IbclrFn = int (*)(int ud);
	using IbonlFn = int (*)(int ud, int online);
	using IbrdFn = int (*)(int ud, void* buffer, long count);
	using IbwrtFn = int (*)(int ud, const void* buffer, long count);

	NiLibrary()
	{
		// A non-empty override replaces the built-in list: if it fails to load, the usual names
		// are not tried.
		const char* overridden = std::getenv("ACSDESK_GPIB_LIB");
		if (overridden && *overridden)
			m_module = dlopen(overridden, RTLD_NOW | RTLD_LOCAL);
		else
		{
			// RTLD_NOW makes a library with unresolved symbols fail here, where the next name can
			// still be tried, and not at a later call.
			for (const char* name : {"libgpib.so.0", "libgpibapi.so.1"})
				if ((m_module = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr)
					break;
		}
		// The pointers below stay null, so Usable() reports false.
		if (!m_module)
			return;
		ibdev = reinterpret_cast<IbdevFn>(dlsym(m_module, "ibdev"));
		ibclr = reinterpret_cast<IbclrFn>(dlsym(m_module, "ibclr"));
		ibonl = reinterpret_cast<IbonlFn>(dlsym(m_module, "ibonl"));
		ibrd = reinterpret_cast<IbrdFn>(dlsym(m_module, "ibrd"));
		ibwrt = reinterpret_cast<IbwrtFn>(dlsym(m_module, "ibwrt"));
		ibsta = static_cast<int*>(dlsym(m_module, "ibsta"));
		iberr = static_cast<int*>(dlsym(m_module, "iberr"));
		ibcntl = static_cast<long*>(dlsym(m_module, "ibcntl"));
	}

	// Unloading can leave the function and status pointers dangling, so this object must outlive
	// every call made through them.
	~NiLibrary()
	{
		if (m_module)
			dlclose(m_module);
	}

	// A copy would close the same module handle a second time.
	NiLibrary(const NiLibrary&) = delete;
	NiLibrary& operator=(const NiLibrary&) = delete;

	// A library without every call and status word counts as no driver at all.
	bool Usable() const { return ibdev && ibclr && ibonl && ibrd && ibwrt && ibsta && iberr && ibcntl; }

	IbdevFn ibdev = nullptr;
	IbclrFn ibclr = nullptr;
	IbonlFn ibonl = nullptr;
	IbrdFn ibrd = nullptr;
	IbwrtFn ibwrt = nullptr;
	int* ibsta = nullptr;
	int* iberr = nullptr;
	long* ibcntl = nullptr;

private:
	void* m_module = nullptr;
};

namespace {

// Bits of the NI-488.2 status word: ERR marks a failed call, END a transfer that finished with EOI
// or the end-of-string match.
constexpr int StatusError = 0x8000;
constexpr int StatusEnd = 0x2000;
constexpr int EndOnLastByte = 1;
constexpr int NoEndOfString = 0;

struct NiErrorText
{
	int iberr;
	const char* open;
	const char* clear;
	const char* close;
	const char* read;
	const char* write;
};

// nullptr: that operation has no text for the number, so it falls to "Unknown error returned".
constexpr NiErrorText NiErrorTexts[] = {
	{0, "Board not installed/out of device descriptors.", "Invalid device descriptor/NI-488.2 driver not installed.",
		"Invalid device descriptor or NI-488.2 driver not installed.",
		"Invalid device handle/NI-488.2 driver not installed.",
		"Invalid device handle/NI-488.2 driver not installed."},
	{1, nullptr, "Access board is not CIC.", nullptr, "Access board is not CIC.", "Access board is not CIC."},
	{2, nullptr, nullptr, nullptr, nullptr, "No listeners detected on bus."},
	{3, nullptr, nullptr, nullptr, "GPIB not correctly addressed.", "GPIB not correctly addressed."},
	{4, "Invalid argument; pad, sad, tmo or eos.", "Invalid device descriptor.", nullptr, nullptr, nullptr},
	{6, nullptr, nullptr, nullptr, "Timed out before all data returned.", "Timed out before all data written."},
	{7, "Interface board not installed/configured wrong.", "Board not installed or improperly configured.",
		"Board not installed/improperly configured.", "Board not installed/improperly configured.",
		"Board not installed/improperly configured."},
	{10, nullptr, "Unexpected asynch IO-in-progress status returned.", nullptr,
		"Unexpected asynch IO-in-progress status returned.", "Unexpected asynch IO-in-progress status returned."},
	{14, nullptr, "No device connected to GPIB.", nullptr, "No devices connected to GPIB",
		"No devices connected to GPIB."},
};

struct TimeoutStep
{
	int milliseconds;
	int code;
};

// Must stay in ascending order, because RoundTimeout takes the first step that is long enough.
constexpr TimeoutStep TimeoutSteps[] = {
	{0, 0}, {1, 5}, {3, 6}, {10, 7}, {30, 8}, {100, 9}, {300, 10}, {1000, 11}, {3000, 12}, {10000, 13},
};
constexpr TimeoutStep LongestTimeout = {30000, 14};

} // namespace

CGpibIO::CGpibIO() = default;

// Defined here because NiLibrary is an incomplete type in the header. The body runs before
// m_library is destroyed, so ibonl is still loaded when Close calls it.
CGpibIO::~CGpibIO()
{
	if (IsOpen())
		Close();
}

// 5000 passes the 3000 step and stops at 10000, code 13. 60000 passes the whole table and is cut
// to 30000, code 14. Zero and negative values become 0, code 0, which means no time limit.
int CGpibIO::RoundTimeout(int& milliseconds)
{
	for (const TimeoutStep& step : TimeoutSteps)
	{
		if (milliseconds <= step.milliseconds)
		{
			milliseconds = step.milliseconds;
			return step.code;
		}
	}
	milliseconds = LongestTimeout.milliseconds;
	return LongestTimeout.code;
}

bool CGpibIO::Open()
{
	if (!m_library)
		m_library = std::make_unique<NiLibrary>();
	if (!m_library->Usable())
	{
		// Dropping the unusable library lets the next Open try loading again and keeps the null
		// checks in the other methods valid.
		m_library.reset();
		SetError(Operation::Open, 0);
		return false;
	}
	// Rounds the member itself, so GetTimeout afterwards returns the step in use.
	int timeoutCode = RoundTimeout(m_timeoutMs);
	int device = m_library->ibdev(m_boardIndex, m_address, 0, timeoutCode, EndOnLastByte, NoEndOfString);
	// ibdev returns a descriptor, not a status, so the status has to be read from ibsta.
	if (Failed(*m_library->ibsta))
	{
		SetError(Operation::Open, *m_library->iberr);
		return false;
	}
	// Stored before the clear, which needs it. If the clear fails, Open returns false but IsOpen()
	// is true, and the descriptor is left for Close or the destructor to release.
	m_device = device;
	return Clear();
}

bool CGpibIO::Clear()
{
	if (!m_library)
	{
		SetError(Operation::Clear, 0);
		return false;
	}
	if (Failed(m_library->ibclr(m_device)))
	{
		SetError(Operation::Clear, *m_library->iberr);
		return false;
	}
	return true;
}

bool CGpibIO::Close()
{
	if (!m_library)
	{
		SetError(Operation::Close, 0);
		return false;
	}
	if (Failed(m_library->ibonl(m_device, 0)))
	{
		SetError(Operation::Close, *m_library->iberr);
		return false;
	}
	// Reached only when ibonl succeeded; after a failed close the descriptor is kept and IsOpen()
	// stays true.
	m_device = -1;
	return true;
}

int CGpibIO::Write(const std::string& command)
{
	if (!m_library)
	{
		SetError(Operation::Write, 0);
		return 0;
	}
	std::string line = command + "\n";
	if (Failed(m_library->ibwrt(m_device, line.data(), static_cast<long>(line.size()))))
	{
		SetError(Operation::Write, *m_library->iberr);
		return 0;
	}
	return static_cast<int>(*m_library->ibcntl);
}

int CGpibIO::Read(uint8_t* buffer, size_t capacity)
{
	if (!m_library)
	{
		SetError(Operation::Read, 0);
		return 0;
	}
	// Reset before the call so that a failed read does not leave the previous reply's END state
	// behind.
	m_lastReadEnded = false;
	const int status = m_library->ibrd(m_device, buffer, static_cast<long>(capacity));
	if (Failed(status))
	{
		SetError(Operation::Read, *m_library->iberr);
		return 0;
	}
	long count = *m_library->ibcntl;
	// Guards the index count - 1 below and rejects a count the buffer could not hold.
	if (count <= 0 || static_cast<size_t>(count) > capacity)
		return 0;
	// With "1.5\n" and END, count is 4: the newline is overwritten with 0 and 3 is returned. With
	// a capacity of 3 the same reply gives 3 bytes without END, all kept, and LastReadEnded() is
	// false.
	m_lastReadEnded = (status & StatusEnd) != 0;
	// A read cut short by the capacity has no terminator yet: all its bytes are data.
	if (!m_lastReadEnded)
		return static_cast<int>(count);
	// The terminator is not part of the reply.
	buffer[count - 1] = 0;
	return static_cast<int>(count - 1);
}

bool CGpibIO::Query(const std::string& command, std::string& reply, size_t capacity)
{
	reply.clear();
	if (Write(command) < static_cast<int>(command.size()))
		return false;
	std::vector<uint8_t> buffer(capacity);
	int count = Read(buffer.data(), capacity);
	// The count from Read already excludes the terminator, and it is 0 after a failure, which
	// leaves the reply empty.
	reply.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(count));
	return count > 0;
}

void CGpibIO::SetError(Operation operation, int niError)
{
	// Indexed by the value of Operation, so the order must follow that enum.
	static constexpr const char* Prefixes[] = {
		"Error in OpenConnection/ibdev(): ",
		"Error in ClearConnection: ",
		"Error in CloseConnection: ",
		"Error in ReadString: ",
		"Error in ReadString: ",
	};
	m_lastError = niError;
	const char* text = nullptr;
	for (const NiErrorText& entry : NiErrorTexts)
	{
		if (entry.iberr != niError)
			continue;
		switch (operation)
		{
		case Operation::Open: text = entry.open; break;
		case Operation::Clear: text = entry.clear; break;
		case Operation::Close: text = entry.close; break;
		case Operation::Read: text = entry.read; break;
		case Operation::Write: text = entry.write; break;
		}
	}
	// Open with error 0 gives "Error in OpenConnection/ibdev(): (GPIB)Board not installed/out of
	// device descriptors."; Open with error 2 has no text and ends in "Unknown error returned =
	// 2."
	m_errorText = std::string(Prefixes[static_cast<int>(operation)]) + "(GPIB)"
		+ (text ? std::string(text) : "Unknown error returned = " + std::to_string(niError) + ".");
}

bool CGpibIO::Failed(int status)
{
	return (status & StatusError) != 0;
}

} // namespace acs
