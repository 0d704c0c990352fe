// The library configured with the scripted test driver as interface "gpib7" (LU 7), for the whole
// test program: the library reads its configuration once per process.
#pragma once

#include "OrnaConfig.h"
#include "TempDir.h"

#include <gtest/gtest.h>

class TestDriverEnvironment : public ::testing::Environment
{
public:
	void SetUp() override { OrnaConfig().Interface(0, "test", "7", "gpib7").Install(m_dir); }

private:
	TempDir m_dir;
};
