// A test with its own instance of the orna32 library, loaded from a configuration, and plain calls on
// its sessions.
#pragma once

#include "OrnaConfig.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

class OrnaInstanceTest : public ::testing::Test
{
protected:
	void Load(const OrnaConfig& config)
	{
		m_instance = std::make_unique<OrnaInstance>(config.WriteTo(m_dir));
		m_api = std::make_unique<OrnaApi>(*m_instance);
	}
	int Open(const char* address, int32_t timeout = 5000)
	{
		const int handle = m_api->iopen(address);
		EXPECT_NE(handle, 0) << address << ": " << m_api->igeterrno();
		if (handle)
			m_api->itimeout(handle, timeout);
		return handle;
	}
	// The text with END; the library's error.
	int Write(int handle, const std::string& text, uint32_t& written)
	{
		return m_api->iwrite(handle, text.data(), static_cast<uint32_t>(text.size()), 1, &written);
	}
	// The text with END, all of it taken; the library's error.
	int Send(int handle, const std::string& text)
	{
		uint32_t written = 0;
		const int error = Write(handle, text, written);
		EXPECT_TRUE(error != 0 || written == text.size());
		return error;
	}
	struct Reply
	{
		int error;
		std::string data;
		int reason;
	};
	Reply Receive(int handle, size_t size = 65536)
	{
		std::string buffer(size, '\0');
		Reply reply{0, {}, 0};
		uint32_t count = 0;
		reply.error = m_api->iread(handle, buffer.data(), static_cast<uint32_t>(buffer.size()), &reply.reason, &count);
		reply.data = buffer.substr(0, count);
		return reply;
	}

	// A 4096-point single-precision block whose data holds many line feeds comes whole in one read,
	// with its own line feed and END.
	void ExpectWholeBlockWithLineFeeds(int handle)
	{
		// A sine of these numbers puts many 0x0A bytes into the single-precision data.
		for (const char* setting : {"VOLT 117.3", "FREQ 61.7", "OUTP ON", "FORM REAL", "FORM:BORD NORM"})
			ASSERT_EQ(Send(handle, setting), 0);
		ASSERT_EQ(Send(handle, "MEAS:ARR:VOLT?"), 0);
		const Reply reply = Receive(handle);
		ASSERT_EQ(reply.error, 0);
		EXPECT_EQ(reply.reason, I_TERM_END);
		ASSERT_EQ(reply.data.substr(0, 7), "#516384");
		EXPECT_EQ(reply.data.size(), 7u + 4096 * 4 + 1) << "the block and its line feed in one read";
		const auto lineFeeds = std::count(reply.data.begin() + 7, reply.data.end() - 1, '\n');
		EXPECT_GT(lineFeeds, 20) << "the data should hold line feeds for this test to mean something";
	}

	TempDir m_dir;
	std::unique_ptr<OrnaInstance> m_instance;
	std::unique_ptr<OrnaApi> m_api;
};
