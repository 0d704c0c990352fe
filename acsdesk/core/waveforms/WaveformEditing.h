// The waveform editor's rules without its widgets: which representation follows which, the percent
// fields, the selected point's texts, the undo copy, the modified flag and the file commands.
#pragma once

#include "waveforms/ArbWaveform.h"

#include <optional>
#include <string>
#include <vector>

namespace acs {

// The three percent fields beside the graph.
enum class WavePercent { Clip, Scale, Noise };

// The parameter the "New Arbitrary Waveform" dialog asks for with some shapes.
struct ShapeParameter
{
	const char* label;
	double minimum;
	double maximum;
};
std::optional<ShapeParameter> ParameterOf(WaveShapeKind kind);

// The file types of the Open and Save As dialogs, in the order of their filters.
enum class WaveFileType { Wfm = 0, Text = 1, Mathcad = 2 };

class WaveformEditing
{
public:
	static constexpr const char* BaseTitle = "Arbitrary Waveform";
	static constexpr const char* SaveQuestion = "The waveform has changed. Do you want to save it?";

	WaveformEditing();

	ArbWaveform& Wave() { return m_wave; }
	const ArbWaveform& Wave() const { return m_wave; }
	bool Modified() const { return m_modified; }
	void SetModified(bool modified) { m_modified = modified; }
	const std::string& Title() const { return m_title; }

	// Drawing changes data only when the shown representation is the master one.
	bool CanEdit() const { return m_wave.displayMode == m_wave.editMode; }
	// Shows samples or harmonics; the shown one follows the master when the master was the one shown.
	void SetDisplayMode(int mode);
	void SetEditMode(int mode) { m_wave.editMode = mode; }
	// The x axis of the sample display: sample numbers or degrees.
	bool Degrees() const { return m_degrees; }
	void SetDegrees(bool degrees) { m_degrees = degrees; }

	// The graph's points for the present display, with fresh noise.
	int PointCount() const;
	double PointX(int i) const;
	std::vector<double> DisplayValues();

	static double Maximum(WavePercent field);
	double Value(WavePercent field) const;
	// An arrow click: value − delta × 0.1, kept within the field's range.
	void Step(WavePercent field, int delta);
	// A typed value; outside the range it is refused with a message and nothing changes.
	bool SetTyped(WavePercent field, const std::string& text);
	static std::string PercentText(double value);

	// The selected point's fields.
	std::string PointXText(int index) const;
	static std::string LevelText(double level);
	static std::string PhaseText(double degrees);
	// The point the selected-point spin or a typed x selects.
	int StepIndex(int index, int delta) const;
	std::optional<int> IndexOfTyped(const std::string& text) const;

	// The graph's values after a drag replace the shown representation; the data before the drag
	// becomes the undo copy.
	void TakeEdit(const std::vector<double>& values);
	void TakeUndoCopy();
	void Undo();

	// "New...": a standard shape built in the master representation, the other one following.
	void New(WaveShapeKind kind, double parameter);

	// The table: one column of samples in voltage edit mode, amplitudes and phases in harmonic edit mode.
	int TableRows() const;
	int TableColumns() const;
	std::string CellText(int row, int column) const;
	static std::string FormatCell(double value);
	// Every cell back into the data; the samples follow an edited spectrum.
	void ApplyTable(const std::vector<std::vector<std::string>>& cells);

	// Open and Save As with the dialog's choices. A saved ".wfm" path goes to rememberedWfm.
	bool Open(const std::string& path, WaveFileType type, bool harmonics, bool tab);
	bool SaveAs(const std::string& path, WaveFileType type, bool harmonics, bool tab, std::string& rememberedWfm);

private:
	void TitleFromFile(const std::string& path);

	ArbWaveform m_wave;
	ArbWaveform m_undo;
	bool m_modified = false;
	bool m_degrees = false;
	int m_shownMode = WaveModeVoltage;
	std::string m_title = BaseTitle;
};

} // namespace acs
