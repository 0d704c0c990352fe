// A test with its own instance of the orna32 library, loaded from a configuration, and plain calls on
// its sessions.
#pragma once

#include "OrnaConfig.h"
#include "TempDir.h"

#include <gtest/gtest.h>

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

	TempDir m_dir;
	std::unique_ptr<OrnaInstance> m_instance;
	std::unique_ptr<OrnaApi> m_api;
};
