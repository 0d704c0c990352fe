// A test suite whose tests reach acsim through the orna32 library, each peer as the tcpip interface
// "qxib<LU>" with its device at address 5. The library reads its configuration once per process, so the
// suite's SetUpTestSuite() starts every emulator it needs before it installs the configuration.
#pragma once

#include "ChildProcess.h"
#include "OrnaConfig.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class AcsimSuite : public ::testing::Test
{
public:
	static void TearDownTestSuite()
	{
		s_acsims.clear();
		s_ports.clear();
		s_dir.reset();
	}

protected:
	// acsim started with the arguments, e.g. {"--model", "3522B"}, reached as "qxib<lu>".
	static AcsimProcess& StartAcsim(int lu, const std::vector<std::string>& args = {})
	{
		s_acsims.push_back(std::make_unique<AcsimProcess>(args));
		AddInterface(lu, s_acsims.back()->Port());
		return *s_acsims.back();
	}

	// Another peer on a loopback port (a relay, a closed port), reached as "qxib<lu>".
	static void AddInterface(int lu, int port) { s_ports.emplace_back(lu, port); }

	// Writes the configuration, one interface a slot in the order they were added, into Dir() and sets
	// ORNA_CONFIG to it.
	static void InstallConfiguration()
	{
		OrnaConfig config;
		int slot = 0;
		for (const auto& [lu, port] : s_ports)
		{
			const std::string number = std::to_string(lu);
			config.Interface(slot++, "tcpip", number, "qxib" + number, {"127.0.0.1", std::to_string(port), "5"});
		}
		config.Install(Dir());
	}

	// The suite's own temporary directory.
	static const TempDir& Dir()
	{
		if (!s_dir)
			s_dir = std::make_unique<TempDir>();
		return *s_dir;
	}

private:
	inline static std::unique_ptr<TempDir> s_dir;
	inline static std::vector<std::pair<int, int>> s_ports;  // LU, port
	inline static std::vector<std::unique_ptr<AcsimProcess>> s_acsims;
};
