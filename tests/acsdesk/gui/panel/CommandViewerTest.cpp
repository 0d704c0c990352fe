/*
 * Exercises the command viewer window through its host: lines of instrument traffic go in, and the
 * tests read back the list, the clipboard and the window rectangle. Each test opens the viewer
 * with Open(), which makes the host create it, and then feeds it directly or through the current
 * traffic sink that the open viewer installs. The host shares the stored rectangle with the
 * fixture, so closing the window writes to a value the test can inspect or alter before opening it
 * again.
 */
#include "panel/CommandViewer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <gtest/gtest.h>

#include <thread>

namespace {

// The arguments are static because QApplication keeps a reference to argc and uses argv for as
// long as it lives.
QApplication& App()
{
	static int argc = 1;
	static char name[] = "panel_test";
	static char* argv[] = {name, nullptr};
	static QApplication app(argc, argv);
	return app;
}

struct ViewerFixture : ::testing::Test
{
	QApplication& app = App();
	acs::WindowRect stored;
	// Declared after the rectangle it refers to, so the rectangle exists first and is destroyed
	// last.
	CCommandViewerHost host{nullptr, stored};

	CCommandViewer& Open()
	{
		host.ShowCommandViewer(true);
		return *host.Viewer();
	}
};

TEST_F(ViewerFixture, FullListDropsItsFirstHundredLines)
{
	CCommandViewer& viewer = Open();
	for (int i = 0; i < CCommandViewer::MaxLines; ++i)
	{
		acs::CurrentTrafficSink()->AddTraffic("CMD" + std::to_string(i), true);
	}
	ASSERT_EQ(viewer.List()->count(), 5000);
	viewer.AddTraffic("LAST", false);
	// The line that overflows the list drops 100 and adds itself: 5000 - 100 + 1 = 4901, which
	// leaves CMD100 on top.
	EXPECT_EQ(viewer.List()->count(), 4901);
	EXPECT_EQ(viewer.List()->item(0)->text(), "-> CMD100");
	EXPECT_EQ(viewer.List()->item(4900)->text(), "<- LAST");
}

TEST_F(ViewerFixture, ShowFlagsFilterTheLines)
{
	const struct
	{
		bool commands, responses;
		QStringList expected;
	} cases[] = {
		{true, true, {"-> VOLT?", "<- 120.0"}},
		{true, false, {"-> VOLT?"}},
		{false, true, {"<- 120.0"}},
		{false, false, {}},
	};
	for (const auto& c : cases)
	{
		CCommandViewer& viewer = Open();
		viewer.Clear();
		if (!c.commands)
		{
			viewer.ShowCommandsAction()->trigger();
		}
		if (!c.responses)
		{
			viewer.ShowResponseAction()->trigger();
		}
		viewer.AddTraffic("VOLT?", true);
		viewer.AddTraffic("120.0", false);
		QStringList lines;
		for (int i = 0; i < viewer.List()->count(); ++i)
		{
			lines << viewer.List()->item(i)->text();
		}
		EXPECT_EQ(lines, c.expected);
		// Each case starts from a newly opened viewer with both kinds shown, because trigger()
		// only toggles a flag and a leftover state would invert the next case.
		host.ShowCommandViewer(false);
	}
}

TEST_F(ViewerFixture, ControlCharactersAreShownVisibly)
{
	CCommandViewer& viewer = Open();
	viewer.AddTraffic("ABC\r\n", false);
	viewer.AddTraffic(std::string("A\tB\x01\x7f", 5), true);
	EXPECT_EQ(viewer.List()->item(0)->text(), "<- ABC\\r\\n");
	EXPECT_EQ(viewer.List()->item(1)->text(), "-> A\\tB\\x01\\x7f");
}

TEST_F(ViewerFixture, CopyJoinsSelectedLinesWithCrLf)
{
	CCommandViewer& viewer = Open();
	viewer.AddTraffic("A", true);
	viewer.AddTraffic("B", false);
	viewer.AddTraffic("C", true);
	QApplication::clipboard()->setText("old");
	viewer.Copy();
	// Copying with nothing selected replaces the old clipboard text with an empty one.
	EXPECT_EQ(QApplication::clipboard()->text(), "");
	// Selected from the bottom up, yet the copy follows the order of the list.
	viewer.List()->item(2)->setSelected(true);
	viewer.List()->item(0)->setSelected(true);
	viewer.Copy();
	EXPECT_EQ(QApplication::clipboard()->text(), "-> A\r\n-> C\r\n");
}

TEST_F(ViewerFixture, TrafficFromAnotherThreadArrivesInTheWindow)
{
	CCommandViewer& viewer = Open();
	std::thread writer([] { acs::CurrentTrafficSink()->AddTraffic("*IDN?", true); });
	writer.join();
	// Lets the window's thread handle what the writer left in its event queue before the lines are
	// counted.
	QApplication::processEvents();
	ASSERT_EQ(viewer.List()->count(), 1);
	EXPECT_EQ(viewer.List()->item(0)->text(), "-> *IDN?");
}

TEST_F(ViewerFixture, ClosingStoresTheRectangleAndUninstallsTheSink)
{
	CCommandViewer& viewer = Open();
	EXPECT_EQ(acs::CurrentTrafficSink(), &viewer);
	viewer.setGeometry(30, 40, 300, 200);
	viewer.close();
	QApplication::processEvents();
	EXPECT_EQ(host.Viewer(), nullptr);
	EXPECT_EQ(acs::CurrentTrafficSink(), nullptr);
	// The rectangle holds edges, not a size: 30 + 300 = 330 and 40 + 200 = 240.
	EXPECT_EQ(stored, (acs::WindowRect{30, 40, 330, 240}));

	// Reopened where it was; a corner off the desktop comes back onto it.
	EXPECT_EQ(Open().geometry(), QRect(30, 40, 300, 200));
	host.ShowCommandViewer(false);
	stored = {-5000, 100000, -4700, 100200};
	const QRect placed = Open().geometry();
	EXPECT_EQ(placed.size(), QSize(300, 200));
	EXPECT_GE(placed.left(), -4700);
	EXPECT_LT(placed.top(), 100000);
}

} // namespace
