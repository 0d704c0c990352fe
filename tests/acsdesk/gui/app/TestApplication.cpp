/*
 * Ties the QApplication to GoogleTest's global environment: App() may be called only between its
 * SetUp and TearDown, as the pointer is null outside them.
 */
#include "TestApplication.h"

#include <gtest/gtest.h>

namespace {

// QApplication keeps references to these, so they must outlive it.
int g_argc = 1;
char g_name[] = "acsdesk";
char* g_argv[] = {g_name, nullptr};
QApplication* g_application = nullptr;

class QtEnvironment : public ::testing::Environment
{
public:
	void SetUp() override { g_application = new QApplication(g_argc, g_argv); }
	void TearDown() override
	{
		delete g_application;
		g_application = nullptr;
	}
};

[[maybe_unused]] ::testing::Environment* const g_environment =
	::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

QApplication& App()
{
	return *g_application;
}
