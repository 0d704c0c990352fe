/*
 * Times painting a waveform plot into an in-memory image at several point counts, with the data
 * either left alone or set again before each paint. The closing comparison sets the largest count
 * against the smallest, so its ratios show how paint time grows with the number of points.
 */
#include "plot/WaveformPlot.h"

#include "SideBySide.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

// Repaints of unchanged data (expose, resize back, the other plot's update) and, with `fresh`, paints
// that follow new data and trace the line again.
void Paint(benchmark::State& state, bool fresh)
{
	QWidget host;
	CWaveformPlot plot;
	const int count = static_cast<int>(state.range(0));
	plot.Init(&host, count, 0, 1, -1.1, 1.1, 0);
	for (int i = 0; i < count; ++i)
	{
		// Runs from 0 to 1 inclusive, so count must be at least 2.
		const double x = static_cast<double>(i) / (count - 1);
		plot.SetPoint(i, x, std::sin(2 * M_PI * 7 * x));
	}
	QImage screen(1000, 400, QImage::Format_ARGB32_Premultiplied);
	for (auto _ : state)
	{
		// Point 0 already holds (0, sin 0 = 0), so the curve stays the same.
		if (fresh)
			plot.SetPoint(0, 0, 0);
		QPainter painter(&screen);
		plot.Paint(painter, screen.rect(), Qt::white);
	}
	state.counters["columns"] = plot.DataRect().width();
}

void PaintPoints(benchmark::State& state)
{
	Paint(state, false);
}

void PaintNewPoints(benchmark::State& state)
{
	Paint(state, true);
}

BENCHMARK(PaintPoints)->Arg(1000)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);
BENCHMARK(PaintNewPoints)->Arg(1000)->Arg(4096)->Arg(65536)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 0);
	QApplication app(argc, argv);
	return bench::RunSideBySide(argc, argv,
		{{"first paint after new data", "PaintNewPoints/65536", "PaintNewPoints/1000", 1.3},
			{"repaint of unchanged data", "PaintPoints/65536", "PaintPoints/1000"}});
}
