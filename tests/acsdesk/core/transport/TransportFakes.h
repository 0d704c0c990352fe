// Test peers for the connection kinds: the fake libraries loaded in place of the real ones, a recording
// command viewer, and a pseudo-terminal standing in for a serial port.
#pragma once

#include "FakeGpibState.h"
#include "FakeOrnaState.h"
#include "platform/Profile.h"
#include "transport/TrafficSink.h"

#include <string>
#include <utility>
#include <vector>

// Points the connection at a fake orna32 library and keeps it loaded, so that its state survives the
// connection's own unloading.
class FakeOrna
{
public:
	explicit FakeOrna(const std::string& path = FAKE_ORNA_LIB);
	~FakeOrna();
	FakeOrna(const FakeOrna&) = delete;
	FakeOrna& operator=(const FakeOrna&) = delete;

	FakeOrnaState& State() { return *m_state; }

private:
	void* m_module = nullptr;
	FakeOrnaState* m_state = nullptr;
};

// The same for the NI-488.2 library.
class FakeGpib
{
public:
	FakeGpib();
	~FakeGpib();
	FakeGpib(const FakeGpib&) = delete;
	FakeGpib& operator=(const FakeGpib&) = delete;

	FakeGpibState& State() { return *m_state; }

private:
	void* m_module = nullptr;
	FakeGpibState* m_state = nullptr;
};

// Records what would reach the command viewer, installed for its lifetime.
class RecordingSink : public acs::TrafficSink
{
public:
	RecordingSink() { acs::InstallTrafficSink(this); }
	~RecordingSink() override { acs::InstallTrafficSink(nullptr); }

	void AddTraffic(const std::string& text, bool isCommand) override { lines.emplace_back(text, isCommand); }

	std::vector<std::pair<std::string, bool>> lines;
};

// The master side of a pseudo-terminal; its slave is mapped to COM1 in a memory profile installed for the
// peer's lifetime.
class PtyPeer
{
public:
	PtyPeer();
	~PtyPeer();
	PtyPeer(const PtyPeer&) = delete;
	PtyPeer& operator=(const PtyPeer&) = delete;

	const std::string& SlavePath() const { return m_slavePath; }
	void Send(const std::string& bytes);
	// Everything the other side wrote until a newline (kept) arrives or the time is up.
	std::string ReadLine(int timeoutMs = 5000);

private:
	int m_master = -1;
	std::string m_slavePath;
	acs::MemoryProfile m_profile;
};
