// Driver "vxi11": instruments that speak VXI-11 on the LAN, and GPIB instruments behind a LAN-to-GPIB
// gateway. Parameters: Host, Device (the VXI-11 device name, e.g. "inst0" or "gpib0,5"; default
// "inst0"), Port (the core channel's port; empty or 0 asks the host's portmapper) and Address (the bus
// address at which the configured device answers; empty: any). An address with a device name of its
// own ("vxi5,inst1" or "vxi5[gpib0,7]") links to that device instead.
//
// END is the protocol's END flag, not a line feed; the termination character is the device's business
// (device_read's termChar). The session's timeout is the protocol's io_timeout, and its lock_timeout
// when the session waits for locks. Service requests arrive on the interrupt channel.
#include "common/Io.h"
#include "common/Parameters.h"
#include "common/SessionEntries.h"
#include "common/SessionIdentity.h"
#include "vxi11/InterruptChannel.h"
#include "vxi11/OncRpc.h"

#include "orna32drv.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

using namespace orna::drivers;
using namespace orna::vxi11;

constexpr uint32_t kCoreProgram = 0x0607AF;
constexpr uint32_t kAbortProgram = 0x0607B0;
constexpr uint32_t kInterruptProgram = 0x0607B1;
constexpr uint32_t kVersion = 1;
enum Procedure : uint32_t
{
	CreateLink = 10,
	DeviceWrite = 11,
	DeviceRead = 12,
	DeviceReadStb = 13,
	DeviceTrigger = 14,
	DeviceClear = 15,
	DeviceRemote = 16,
	DeviceLocal = 17,
	DeviceLock = 18,
	DeviceUnlock = 19,
	DeviceEnableSrq = 20,
	DestroyLink = 23,
	CreateIntrChan = 25,
	DestroyIntrChan = 26,
	DeviceAbort = 1
};
constexpr int32_t kWaitLock = 0x1;
constexpr int32_t kEnd = 0x8;
constexpr int32_t kTermCharSet = 0x80;
constexpr int32_t kReasonRequestCount = 0x1;
constexpr int32_t kReasonChar = 0x2;
constexpr int32_t kReasonEnd = 0x4;

// Opening a link, closing it and aborting are not bounded by the session's timeout.
constexpr int ConnectTimeoutMs = 5000;
// How long past its own timeout a device may take to answer before the network counts as lost;
// ilantimeout changes it.
constexpr int32_t DefaultLanTimeoutMs = 2000;
// No timeout: the longest wait the protocol's 32-bit milliseconds carry without a sign.
constexpr uint32_t NoTimeoutMs = INT32_MAX;

int FromDeviceError(int32_t error)
{
	switch (error)
	{
	case 0:
		return 0;
	case 1:
		return I_ERR_SYNTAX;
	case 3:
		return I_ERR_NODEV; // device not accessible
	case 4:
	case 6:
		return I_ERR_NOCONN; // invalid link, channel not established
	case 5:
		return I_ERR_PARAM;
	case 8:
		return I_ERR_NOTSUPP;
	case 9:
		return I_ERR_NORSRC;
	case 11:
		return I_ERR_LOCKED;
	case 12:
		return I_ERR_NOLOCK;
	case 15:
		return I_ERR_TIMEOUT;
	case 21:
		return I_ERR_INVLADDR;
	case 23:
		return I_ERR_ABORTED;
	default:
		return I_ERR_IO;
	}
}

// The device's error, of a reply that carries nothing else.
int DeviceErrorOf(const std::string& results)
{
	XdrReader reply(results);
	const int32_t error = reply.I32();
	return reply.Ok() ? FromDeviceError(error) : I_ERR_IO;
}

class Vxi11Session
{
public:
	Vxi11Session(SessionIdentity identity, std::string host) : m_identity(identity), m_host(std::move(host)) {}

	~Vxi11Session()
	{
		const int64_t deadline = NowMs() + ConnectTimeoutMs;
		if (m_interrupts)
		{
			m_interrupts.reset();
			if (m_core.Connected())
				Simple(DestroyIntrChan, XdrWriter(), deadline);
		}
		if (m_core.Connected())
		{
			XdrWriter link;
			link.I32(m_link);
			Simple(DestroyLink, link, deadline);
		}
	}

	int Connect(uint16_t port, const std::string& device)
	{
		const int64_t deadline = NowMs() + ConnectTimeoutMs;
		if (port == 0)
		{
			if (const int result = LookUpPort(m_host, kCoreProgram, kVersion, port, deadline))
				return result;
			if (port == 0)
				return I_ERR_NOCONN; // the host runs no VXI-11 core channel
		}
		if (const int result = m_core.Connect(m_host, port, deadline))
			return result;
		XdrWriter parameters;
		parameters.I32(static_cast<int32_t>(getpid())).U32(0).U32(0).Opaque(device);
		std::string results;
		if (const int result = CallCore(CreateLink, parameters, results, deadline))
			return result;
		XdrReader reply(results);
		const int32_t error = reply.I32();
		m_link = reply.I32();
		m_abortPort = static_cast<uint16_t>(reply.U32());
		m_maxReceiveSize = reply.U32();
		if (!reply.Ok())
			return I_ERR_IO;
		if (error != 0)
		{
			m_core.Close();
			return FromDeviceError(error);
		}
		// A server that gives no size takes at least what the protocol guarantees.
		if (m_maxReceiveSize < 1024)
			m_maxReceiveSize = 1024;
		return 0;
	}

	int Write(uint32_t flags, int32_t timeout, const char* data, uint32_t count, uint32_t* written)
	{
		*written = 0;
		if (!HasLink())
			return I_ERR_NOTSUPP;
		// A message longer than the device takes at once goes in pieces, END with the last.
		uint32_t sent = 0;
		do
		{
			const uint32_t piece = std::min(count - sent, m_maxReceiveSize);
			const bool last = sent + piece == count;
			XdrWriter parameters;
			parameters.I32(m_link).U32(IoTimeout(timeout)).U32(LockTimeout(flags, timeout));
			parameters.I32(DeviceFlags(flags) | (last && (flags & ORNA_FLAG_END) ? kEnd : 0));
			parameters.Opaque(std::string_view(data + sent, piece));
			std::string results;
			if (const int result = CallCore(DeviceWrite, parameters, results, CallDeadline(flags, timeout)))
				return result;
			XdrReader reply(results);
			const int32_t error = reply.I32();
			const uint32_t taken = std::min(reply.U32(), piece);
			if (!reply.Ok())
				return I_ERR_IO;
			sent += taken;
			*written = sent;
			if (error != 0)
				return FromDeviceError(error);
			if (taken == 0 && piece > 0)
				return I_ERR_IO; // a device that takes nothing would keep us here for ever
		} while (sent < count);
		return 0;
	}

	int Read(uint32_t flags, int32_t timeout, int termChar, char* buffer, uint32_t size, uint32_t* count, int* reason)
	{
		*count = 0;
		*reason = 0;
		if (!HasLink())
			return I_ERR_NOTSUPP;
		const int64_t deadline = DeadlineOf(timeout);
		uint32_t taken = 0;
		for (;;)
		{
			// The count is reached (also a read of 0 bytes).
			if (taken == size)
			{
				*reason = I_TERM_MAXCNT;
				return 0;
			}
			// Each request has the time that is left; a device that ends a piece without a reason
			// (its own buffer was full) is asked for the rest.
			const int32_t left = deadline < 0 ? 0 : static_cast<int32_t>(std::max<int64_t>(1, deadline - NowMs()));
			XdrWriter parameters;
			parameters.I32(m_link).U32(size - taken).U32(IoTimeout(left)).U32(LockTimeout(flags, left));
			parameters.I32(DeviceFlags(flags) | ((flags & ORNA_FLAG_TERMCHR) ? kTermCharSet : 0));
			parameters.I32(termChar & 0xFF);
			std::string results;
			if (const int result = CallCore(DeviceRead, parameters, results, CallDeadline(flags, left)))
				return result;
			XdrReader reply(results);
			const int32_t error = reply.I32();
			const int32_t why = reply.I32();
			const std::string_view data = reply.Opaque();
			if (!reply.Ok())
				return I_ERR_IO;
			const uint32_t length = static_cast<uint32_t>(std::min<size_t>(data.size(), size - taken));
			std::memcpy(buffer + taken, data.data(), length);
			taken += length;
			*count = taken;
			// What arrived before an error is delivered with it.
			if (error != 0)
				return FromDeviceError(error);
			const int bits = ((why & kReasonEnd) ? I_TERM_END : 0) | ((why & kReasonChar) ? I_TERM_CHR : 0)
				| ((why & kReasonRequestCount) || taken == size ? I_TERM_MAXCNT : 0);
			if (bits != 0)
			{
				*reason = bits;
				return 0;
			}
			if (deadline >= 0 && NowMs() >= deadline)
				return I_ERR_TIMEOUT;
		}
	}

	int Control(uint32_t flags, int32_t timeout, int code, int bufferSize, void* buffer)
	{
		if (AnswerIdentity(m_identity, code, bufferSize, buffer))
			return 0;
		switch (code)
		{
		case ORNA_CTL_CLEAR:
			return Generic(DeviceClear, flags, timeout, nullptr);
		case ORNA_CTL_TRIGGER:
			return Generic(DeviceTrigger, flags, timeout, nullptr);
		case ORNA_CTL_READSTB:
			if (!buffer || bufferSize < 1)
				return I_ERR_PARAM;
			return Generic(DeviceReadStb, flags, timeout, static_cast<unsigned char*>(buffer));
		case ORNA_CTL_LOCAL:
			return Generic(DeviceLocal, flags, timeout, nullptr);
		case ORNA_CTL_REMOTE:
			return Generic(DeviceRemote, flags, timeout, nullptr);
		case ORNA_CTL_LAN_TIMEOUT:
			if (!buffer || bufferSize < 4 || *static_cast<int32_t*>(buffer) < 0)
				return I_ERR_PARAM;
			m_lanTimeout = *static_cast<int32_t*>(buffer);
			return 0;
		case ORNA_CTL_LAN_GETTIMEOUT:
			PutWord(buffer, bufferSize, 0, m_lanTimeout);
			return 0;
		default:
			return I_ERR_NOTSUPP;
		}
	}

	// ilock nests in the library; the device knows one lock per link.
	int Lock(uint32_t flags, int32_t timeout)
	{
		if (!HasLink())
			return I_ERR_NOTSUPP;
		if (m_lockDepth == 0)
		{
			XdrWriter parameters;
			parameters.I32(m_link).I32(DeviceFlags(flags)).U32(LockTimeout(flags, timeout));
			if (const int result = Simple(DeviceLock, parameters, CallDeadline(flags, timeout)))
				return result;
		}
		m_lockDepth++;
		return 0;
	}

	int Unlock()
	{
		if (m_lockDepth == 0)
			return I_ERR_NOLOCK;
		if (m_lockDepth == 1)
		{
			XdrWriter parameters;
			parameters.I32(m_link);
			if (const int result = Simple(DeviceUnlock, parameters, NowMs() + ConnectTimeoutMs))
				return result;
		}
		m_lockDepth--;
		return 0;
	}

	// Runs on another thread than the call it cuts short: the abort channel has its own connection.
	int Abort()
	{
		if (!HasLink())
			return I_ERR_NOTSUPP;
		std::lock_guard lock(m_abortMutex);
		const int64_t deadline = NowMs() + ConnectTimeoutMs;
		if (!m_abort.Connected())
			if (const int result = m_abort.Connect(m_host, m_abortPort, deadline))
				return result;
		XdrWriter link;
		link.I32(m_link);
		std::string results;
		if (const int result = m_abort.Call(kAbortProgram, kVersion, DeviceAbort, link.Text(), results, deadline))
			return result;
		return DeviceErrorOf(results);
	}

	// Service requests come on the interrupt channel, opened at the first handler and kept until close.
	int OnSrq(SrqTrampoline trampoline, void* session)
	{
		if (!HasLink())
			return I_ERR_NOTSUPP;
		const int64_t deadline = NowMs() + ConnectTimeoutMs;
		if (trampoline && !m_interrupts)
		{
			auto channel = std::make_unique<InterruptChannel>();
			uint32_t address = 0;
			uint16_t port = 0;
			if (const int result = channel->Start(m_core.Fd(), address, port))
				return result;
			XdrWriter parameters;
			parameters.U32(address).U32(port).U32(kInterruptProgram).U32(kVersion).U32(0); // over TCP
			if (const int result = Simple(CreateIntrChan, parameters, deadline))
				return result;
			m_interrupts = std::move(channel);
		}
		if (m_interrupts)
			m_interrupts->SetTarget(trampoline, session);
		// The handle comes back with each request; the channel is this link's alone.
		XdrWriter parameters;
		parameters.I32(m_link).U32(trampoline ? 1 : 0).Opaque(trampoline ? std::string_view("srq", 3) : "");
		return Simple(DeviceEnableSrq, parameters, deadline);
	}

private:
	bool HasLink() const { return m_identity.type == I_SESS_DEV; }

	static uint32_t IoTimeout(int32_t timeout) { return timeout > 0 ? static_cast<uint32_t>(timeout) : NoTimeoutMs; }
	static uint32_t LockTimeout(uint32_t flags, int32_t timeout)
	{
		return (flags & ORNA_FLAG_LOCKWAIT) ? IoTimeout(timeout) : 0;
	}
	static int32_t DeviceFlags(uint32_t flags) { return (flags & ORNA_FLAG_LOCKWAIT) ? kWaitLock : 0; }

	// The device answers within the I/O timeout and the lock wait; the LAN timeout covers the network.
	int64_t CallDeadline(uint32_t flags, int32_t timeout) const
	{
		if (timeout <= 0)
			return -1;
		const int64_t lockWait = (flags & ORNA_FLAG_LOCKWAIT) ? timeout : 0;
		return NowMs() + timeout + lockWait + (m_lanTimeout > 0 ? m_lanTimeout : DefaultLanTimeoutMs);
	}

	int CallCore(uint32_t procedure, const XdrWriter& parameters, std::string& results, int64_t deadline)
	{
		return m_core.Call(kCoreProgram, kVersion, procedure, parameters.Text(), results, deadline);
	}

	// A call whose result is the device's error alone.
	int Simple(uint32_t procedure, const XdrWriter& parameters, int64_t deadline)
	{
		std::string results;
		if (const int result = CallCore(procedure, parameters, results, deadline))
			return result;
		return DeviceErrorOf(results);
	}

	// The operations on Device_GenericParms; readstb also gives the status byte.
	int Generic(uint32_t procedure, uint32_t flags, int32_t timeout, unsigned char* statusByte)
	{
		if (!HasLink())
			return I_ERR_NOTSUPP;
		XdrWriter parameters;
		parameters.I32(m_link).I32(DeviceFlags(flags)).U32(LockTimeout(flags, timeout)).U32(IoTimeout(timeout));
		std::string results;
		if (const int result = CallCore(procedure, parameters, results, CallDeadline(flags, timeout)))
			return result;
		XdrReader reply(results);
		const int32_t error = reply.I32();
		const uint32_t status = statusByte ? reply.U32() : 0;
		if (!reply.Ok())
			return I_ERR_IO;
		if (statusByte && error == 0)
			*statusByte = static_cast<unsigned char>(status);
		return FromDeviceError(error);
	}

	SessionIdentity m_identity;
	std::string m_host;
	RpcConnection m_core;
	int32_t m_link = 0;
	uint16_t m_abortPort = 0;
	uint32_t m_maxReceiveSize = 1024;
	int m_lockDepth = 0;
	int32_t m_lanTimeout = 0;
	std::mutex m_abortMutex;
	RpcConnection m_abort;
	std::unique_ptr<InterruptChannel> m_interrupts;
};

// The library's callbacks as last handed over; the interrupt gate is registered with the library that
// first asks for service requests.
const LibraryCallbacks* g_callbacks = nullptr;
const LibraryCallbacks* g_gateRegisteredWith = nullptr;
std::mutex g_callbacksMutex;

int SetCallbacks(const LibraryCallbacks* callbacks)
{
	std::lock_guard lock(g_callbacksMutex);
	g_callbacks = callbacks;
	return 0;
}

using Entries = SessionEntries<Vxi11Session>;

int Open(const char*, int primary, int secondary, int, const char* deviceName, const char*, ConfigRecord* config,
	DriverArea* area)
{
	const char* host = config->parameters[0];
	const char* device = config->parameters[1] && *config->parameters[1] ? config->parameters[1] : "inst0";
	const long port = ParameterNumber(config->parameters[2], 0);
	const long address = ParameterNumber(config->parameters[3], -1);
	if (!host || !*host || port < 0 || port > 65535)
		return I_ERR_BADCONFIG;
	SessionIdentity identity;
	identity.type = I_SESS_DEV;
	identity.primary = primary;
	identity.secondary = secondary;
	identity.lu = config->lu;
	identity.interfaceType = I_INTF_LAN;
	if (deviceName)
		device = deviceName;
	else if (primary == ORNA_ADDR_NONE)
		identity.type = I_SESS_INTF;
	else if (primary == ORNA_ADDR_COMMANDER)
		identity.type = I_SESS_CMDR;
	// Only the configured address answers; every other one fails at once, without network traffic.
	else if ((address >= 0 && primary != address) || secondary != -1)
		return I_ERR_NODEV;
	auto session = std::make_unique<Vxi11Session>(identity, host);
	if (identity.type == I_SESS_DEV)
		if (const int result = session->Connect(static_cast<uint16_t>(port), device))
			return result;
	area->handle = reinterpret_cast<intptr_t>(session.release());
	return 0;
}

int Abort(intptr_t handle) { return Entries::Of(handle)->Abort(); }

int OnSrq(intptr_t handle, SrqTrampoline trampoline, void* session)
{
	if (trampoline)
	{
		std::lock_guard lock(g_callbacksMutex);
		if (g_callbacks && g_gateRegisteredWith != g_callbacks)
		{
			g_callbacks->registerGate(InterruptChannel::Gate, 1);
			g_gateRegisteredWith = g_callbacks;
		}
	}
	return Entries::Of(handle)->OnSrq(trampoline, session);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vxi11_getentry(DriverArea* area, ConfigRecord*)
{
	// VXI-11 has service requests only; there are no other interrupts to hand on.
	Entries::Fill(area->table);
	area->table.drvOpen = Open;
	area->table.drvOnSrq = OnSrq;
	area->table.drvAbort = Abort;
	area->table.drvSetCallbacks = SetCallbacks;
	return 0;
}
