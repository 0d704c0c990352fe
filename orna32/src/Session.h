// One open session, and the process-wide table of sessions guarded by the LibraryLock.
#pragma once

#include "fmtio/FormattedStream.h"
#include "RwLock.h"
#include "orna32drv.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace orna {

class Session : public FormattedStream
{
public:
	Session(int handle, std::string address);
	~Session() override;

	// Raw byte paths: the session lock is taken around the driver call.
	int Write(const char* data, size_t count, bool end, size_t* written) override;
	int Read(char* buffer, size_t size, int* reason, size_t* count) override;
	int DriverWrite(const char* data, uint32_t count, bool end, uint32_t* written);
	int DriverRead(char* buffer, uint32_t size, int* reason, uint32_t* count);

	// drvControl under the session lock; 8 when the driver has no drvControl.
	int Control(int code, int bufferSize, int itemSize, void* buffer);
	// Takes the session lock and calls the driver entry with the session's driver handle first.
	template <typename Entry, typename... Args>
	int CallDriver(Entry DriverTable::*entry, Args... args)
	{
		ExclusiveGuard guard(m_lock);
		const Entry function = m_area.table.*entry;
		if (!function)
			return I_ERR_NOTSUPP;
		return function(m_area.handle, args...);
	}

	int Handle() const { return m_handle; }
	uint64_t Serial() const { return m_serial; }
	const std::string& Address() const { return m_address; }
	DriverArea& Area() { return m_area; }
	RwLock& Lock() { return m_lock; }

	uint32_t Flags() const { return m_flags.load(); }
	void ChangeFlags(uint32_t clear, uint32_t set);
	int32_t Timeout() const { return m_timeout.load(); }
	void SetTimeout(int32_t timeout) { m_timeout.store(timeout); }
	uint8_t TermChar() const { return m_termChar.load(); }
	void SetTermChar(uint8_t c) { m_termChar.store(c); }

	void SetOwner(pid_t owner) { m_owner = owner; }
	int InterfaceSession() const { return m_interfaceSession.load(); }
	void SetInterfaceSession(int handle) { m_interfaceSession.store(handle); }
	bool Implicit() const { return m_implicit.load(); }
	void SetImplicit() { m_implicit.store(true); }
	uint32_t Data() const { return m_data.load(); }
	void SetData(uint32_t data) { m_data.store(data); }
	uint32_t CscpiData() const { return m_cscpiData.load(); }
	void SetCscpiData(uint32_t data) { m_cscpiData.store(data); }

	// Service-request and interrupt handlers, and whether their trampolines are installed with the
	// driver; read and changed under the session lock.
	struct EventHandlers
	{
		void (*srq)(int) = nullptr;
		void (*intr)(int, int, int) = nullptr;
		bool srqInstalled = false;
		bool intrInstalled = false;
	};
	EventHandlers& Handlers() { return m_handlers; }

private:
	std::atomic<uint32_t> m_flags{15};
	pid_t m_owner = 0;
	std::atomic<int32_t> m_timeout{0};
	std::atomic<uint8_t> m_termChar{0};
	DriverArea m_area{};
	RwLock m_lock;
	int m_handle;
	uint64_t m_serial;
	std::string m_address;
	std::atomic<int> m_interfaceSession{0};
	std::atomic<bool> m_implicit{false};
	std::atomic<uint32_t> m_data{0};
	std::atomic<uint32_t> m_cscpiData{0};
	EventHandlers m_handlers;
};

// Slots 1..255; slot 0 is never used. Read under the LibraryLock shared, changed under it exclusive.
class SessionTable
{
public:
	static constexpr int MaxSessions = 256;

	// The session in the slot, or LibraryError(4).
	Session& Get(int handle);
	Session* Find(int handle);
	// The lowest free handle, or LibraryError(9).
	int FreeHandle() const;
	void Put(std::unique_ptr<Session> session);
	// drvClose (result ignored), destroy, empty the slot.
	void Close(int handle);

	const std::string& LastAddress() const { return m_lastAddress; }
	void SetLastAddress(std::string address) { m_lastAddress = std::move(address); }

private:
	std::array<std::unique_ptr<Session>, MaxSessions> m_slots;
	std::string m_lastAddress;
};

RwLock& LibraryLock();
SessionTable& Sessions();

} // namespace orna
