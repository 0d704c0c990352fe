/*
 * Applies the editor's commands to one waveform and keeps its undo copy, modified flag and title
 * in step with them. The edit mode names the master representation and the display mode the shown
 * one; SetDisplayMode, New and ApplyTable are the places where one is derived from the other.
 * Edits from the graph go to the shown representation and edits from the table to the master. Both
 * take the undo copy before they write, so a single Undo returns to the data before the edit.
 */
#include "waveforms/WaveformEditing.h"

#include "instrument/ScpiText.h"
#include "platform/UserPrompt.h"
#include "tools/FieldRange.h"

#include <algorithm>
#include <cmath>

namespace acs {

namespace {

// Gives write access to the field, so the caller must keep the value within Maximum, as Step and
// SetTyped do.
double& Field(ArbWaveform& wave, WavePercent field)
{
	switch (field)
	{
	case WavePercent::Clip: return wave.clipLevel;
	case WavePercent::Scale: return wave.scale;
	case WavePercent::Noise: break;
	}
	return wave.noise;
}

std::string FileTitle(const std::string& path)
{
	const size_t slash = path.find_last_of('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::optional<ShapeParameter> ParameterOf(WaveShapeKind kind)
{
	// Only these two shapes make use of the parameter. The pulse maximum of 50 matches the bound
	// in MakeStandardSamples, and 2 steps is the least that gives it a divisor of 1.
	switch (kind)
	{
	case WaveShapeKind::Pulse: return ShapeParameter{"Duty Cycle", 0.001, 50};
	case WaveShapeKind::SteppedSine: return ShapeParameter{"Number of Steps", 2, 50};
	default: return std::nullopt;
	}
}

WaveformEditing::WaveformEditing()
{
	m_wave.MakeStandardHarmonics(WaveShapeKind::Sine);
	m_wave.MakeStandardSamples(WaveShapeKind::Sine);
	// Gives Undo the starting sine to return to when nothing has been edited yet.
	TakeUndoCopy();
}

void WaveformEditing::SetDisplayMode(int mode)
{
	// Deriving happens only when the master is being left for the other representation. Going back
	// to the master recomputes nothing, so samples do not lose detail by a detour through 50
	// harmonics. The comparison uses m_shownMode because loading a file can overwrite displayMode
	// without passing through here.
	if (mode == WaveModeHarmonics && m_shownMode == WaveModeVoltage && m_wave.editMode == WaveModeVoltage)
		m_wave.AnalyzeHarmonics();
	else if (mode == WaveModeVoltage && m_shownMode == WaveModeHarmonics && m_wave.editMode == WaveModeHarmonics)
		m_wave.SynthesizeSamples();
	m_wave.displayMode = mode;
	m_shownMode = mode;
}

int WaveformEditing::PointCount() const
{
	return m_wave.displayMode == WaveModeHarmonics ? WAVE_HARMONICS : WAVE_SAMPLES;
}

double WaveformEditing::PointX(int i) const
{
	// In degrees, sample 512 is at 512 * 360 / 1024 = 180.
	if (m_wave.displayMode == WaveModeVoltage && m_degrees)
		return i * 360.0 / WAVE_SAMPLES;
	return i;
}

std::vector<double> WaveformEditing::DisplayValues()
{
	// With noise above 0, every redraw of the samples therefore looks different, though the stored
	// samples stay the same.
	m_wave.ReseedNoise();
	std::vector<double> values(static_cast<size_t>(PointCount()));
	for (int i = 0; i < PointCount(); i++)
		values[static_cast<size_t>(i)] = m_wave.ProcessedValue(i);
	return values;
}

double WaveformEditing::Maximum(WavePercent field)
{
	switch (field)
	{
	case WavePercent::Clip: return 150;
	case WavePercent::Scale: return 200;
	case WavePercent::Noise: break;
	}
	return 100;
}

double WaveformEditing::Value(WavePercent field) const
{
	switch (field)
	{
	case WavePercent::Clip: return m_wave.clipLevel;
	case WavePercent::Scale: return m_wave.scale;
	case WavePercent::Noise: break;
	}
	return m_wave.noise;
}

void WaveformEditing::Step(WavePercent field, int delta)
{
	double& value = Field(m_wave, field);
	// The sign is reversed: a delta of -1 raises the value by 0.1. From 199.95 that gives 200.05,
	// which is cut to 200 for the scale.
	value = std::clamp(value - delta * 0.1, 0.0, Maximum(field));
	m_modified = true;
}

bool WaveformEditing::SetTyped(WavePercent field, const std::string& text)
{
	double value = 0;
	std::string message;
	if (!ReadRangedField(text, 0, Maximum(field), value, message))
	{
		CurrentPrompt().Show(message, PromptIcon::Warning);
		return false;
	}
	Field(m_wave, field) = value;
	m_modified = true;
	return true;
}

std::string WaveformEditing::PercentText(double value)
{
	return FormatScpi("%.2f", value);
}

std::string WaveformEditing::PointXText(int index) const
{
	if (m_wave.displayMode == WaveModeVoltage && m_degrees)
		return FormatScpi("%.2f", PointX(index));
	return std::to_string(index);
}

std::string WaveformEditing::LevelText(double level)
{
	return FormatScpi("%.3f", level);
}

std::string WaveformEditing::PhaseText(double degrees)
{
	return FormatScpi("%.2f", degrees);
}

int WaveformEditing::StepIndex(int index, int delta) const
{
	// Uses the same reversed sign as Step: delta -1 moves one point up, and delta 1 at index 0
	// stays at 0.
	return std::clamp(index - delta, 0, PointCount() - 1);
}

std::optional<int> WaveformEditing::IndexOfTyped(const std::string& text) const
{
	const std::optional<double> x = ReadWholeNumber(text);
	if (!x)
		return std::nullopt;
	// In degrees, 90 gives 1024 * 90 / 360 = 256, and 1 gives 2.84, which rounds to point 3.
	const double index = m_wave.displayMode == WaveModeVoltage && m_degrees ? WAVE_SAMPLES * *x / 360 : *x;
	// Clamping comes before rounding, so a huge number cannot overflow the integer; 360 degrees
	// gives 1024 and ends at the last point, 1023.
	return static_cast<int>(std::lround(std::clamp(index, 0.0, PointCount() - 1.0)));
}

void WaveformEditing::TakeEdit(const std::vector<double>& values)
{
	// Must come before the copy, or Undo would restore the edited values. Phases are not touched,
	// and a list shorter than the array replaces only its first elements.
	TakeUndoCopy();
	if (m_wave.displayMode == WaveModeHarmonics)
		std::copy_n(values.begin(), std::min<size_t>(values.size(), WAVE_HARMONICS), m_wave.amplitudes.begin());
	else
		std::copy_n(values.begin(), std::min<size_t>(values.size(), WAVE_SAMPLES), m_wave.samples.begin());
	m_modified = true;
}

// Covers the two representations only; scale, clipping, noise, name and modes are outside the
// undo.
void WaveformEditing::TakeUndoCopy()
{
	m_undo.samples = m_wave.samples;
	m_undo.amplitudes = m_wave.amplitudes;
	m_undo.phases = m_wave.phases;
}

// Restores without swapping, so there is one level and no redo: a second call in a row changes
// nothing. The modified flag stays as it is.
void WaveformEditing::Undo()
{
	m_wave.samples = m_undo.samples;
	m_wave.amplitudes = m_undo.amplitudes;
	m_wave.phases = m_undo.phases;
}

void WaveformEditing::New(WaveShapeKind kind, double parameter)
{
	if (m_wave.editMode == WaveModeHarmonics)
	{
		m_wave.MakeStandardHarmonics(kind);
		m_wave.SynthesizeSamples();
	}
	else
	{
		m_wave.MakeStandardSamples(kind, parameter);
		m_wave.AnalyzeHarmonics();
	}
	// Taken after both representations are built, so Undo goes back to the new shape and not to
	// the waveform it replaced.
	TakeUndoCopy();
	m_modified = false;
}

int WaveformEditing::TableRows() const
{
	// The table follows the edit mode, whereas PointCount follows the display mode; the two can
	// differ.
	return m_wave.editMode == WaveModeHarmonics ? WAVE_HARMONICS : WAVE_SAMPLES;
}

int WaveformEditing::TableColumns() const
{
	return m_wave.editMode == WaveModeHarmonics ? 2 : 1;
}

std::string WaveformEditing::CellText(int row, int column) const
{
	const auto r = static_cast<size_t>(row);
	if (m_wave.editMode != WaveModeHarmonics)
		return FormatCell(m_wave.samples.at(r));
	return FormatCell(column == 0 ? m_wave.amplitudes.at(r) : m_wave.phases.at(r));
}

std::string WaveformEditing::FormatCell(double value)
{
	return FormatScpi("%6.4f", value);
}

void WaveformEditing::ApplyTable(const std::vector<std::vector<std::string>>& cells)
{
	// Every supplied row is parsed back from its text, so untouched cells also take on the four
	// decimals of FormatCell: 0.33333 becomes 0.3333.
	TakeUndoCopy();
	// Rows beyond the array are ignored. Empty rows are skipped, and a harmonic row with a single
	// cell keeps its phase.
	const size_t rows = std::min(cells.size(), static_cast<size_t>(TableRows()));
	for (size_t r = 0; r < rows; r++)
	{
		if (cells[r].empty())
			continue;
		if (m_wave.editMode != WaveModeHarmonics)
			m_wave.samples[r] = ParseScpiNumber(cells[r][0]);
		else
		{
			m_wave.amplitudes[r] = ParseScpiNumber(cells[r][0]);
			if (cells[r].size() > 1)
				m_wave.phases[r] = ParseScpiNumber(cells[r][1]);
		}
	}
	// Edited samples do not update the harmonics here; SetDisplayMode derives them when the
	// display changes to harmonics.
	if (m_wave.editMode == WaveModeHarmonics)
		m_wave.SynthesizeSamples();
	m_modified = true;
}

bool WaveformEditing::Open(const std::string& path, WaveFileType type, bool harmonics, bool tab)
{
	// Text and Mathcad files take the same path; separator and content come from the two flags.
	const bool text = type != WaveFileType::Wfm;
	if (!(text ? m_wave.ImportText(path, harmonics, tab) : m_wave.LoadWfm(path)))
		return false;
	// An import replaces only what the file holds; the result is saved nowhere yet.
	m_modified = text;
	TitleFromFile(path);
	return true;
}

bool WaveformEditing::SaveAs(const std::string& path, WaveFileType type, bool harmonics, bool tab, std::string& rememberedWfm)
{
	if (type == WaveFileType::Wfm)
	{
		// Each failure returns before the flag and title change, so an unsaved waveform stays
		// marked as modified. Only a .wfm path is remembered.
		if (!m_wave.SaveWfm(path))
			return false;
		rememberedWfm = path;
	}
	else if (!m_wave.ExportText(path, harmonics, tab))
		return false;
	m_modified = false;
	TitleFromFile(path);
	return true;
}

void WaveformEditing::TitleFromFile(const std::string& path)
{
	// Built from BaseTitle each time, so file names do not pile up: "a/b.wfm" gives "Arbitrary
	// Waveform (b.wfm)".
	m_title = std::string(BaseTitle) + " (" + FileTitle(path) + ")";
}

} // namespace acs
