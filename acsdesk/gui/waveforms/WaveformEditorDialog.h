// The "Waveform Editor": one arbitrary waveform drawn as samples or as a harmonic spectrum, edited with
// the mouse, a table, scale, clipping and noise, stored in files and downloaded to the source.
#pragma once

#include "plot/WaveformPlot.h"
#include "waveforms/WaveformEditing.h"

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace acs {
class CAcsdeskDoc;
}

class WaveformEditorDialog : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 137;
	static constexpr int ContextMenuId = 134;
	enum Control : int
	{
		IDC_CLOSE = 2,
		IDC_VOLTAGE_EDIT = 1043,
		IDC_SAMPLES = 1081,
		IDC_DEGREES = 1082,
		IDC_GRAPH = 1083,
		IDC_OPEN = 1084,
		IDC_CLIP = 1085,
		IDC_CLIP_SPIN = 1087,
		IDC_SCALE = 1088,
		IDC_SCALE_SPIN = 1089,
		IDC_NOISE = 1090,
		IDC_NOISE_SPIN = 1092,
		IDC_POINT_X = 1093,
		IDC_POINT_LEVEL = 1094,
		IDC_POINT_SPIN = 1095,
		IDC_VOLTAGE_DISPLAY = 1097,
		IDC_HARMONIC_DISPLAY = 1098,
		IDC_DOWNLOAD = 1099,
		IDC_ZOOM_IN = 1100,
		IDC_PHASE = 1195,
		IDC_POINT_LABEL = 1202,
		IDC_SAVE_AS = 1206,
		IDC_HARMONIC_EDIT = 1211,
		IDC_NEW = 1266,
		IDC_ZOOM_OUT = 1276,
		IDC_UNDO = 1318,
		IDC_EDIT_TABLE = 1319,
		ID_CONTEXT_ZOOM_IN = 32773,
		ID_CONTEXT_ZOOM_OUT = 32774,
		ID_AUTOSCALE = 32824,
	};

	WaveformEditorDialog(acs::CAcsdeskDoc& document, QWidget* parent = nullptr);

	QWidget* Control(int id) const;
	acs::WaveformEditing& Editing() { return m_editing; }
	CWaveformPlot& Plot() { return m_plot; }
	bool IsZoomCapture() const { return m_zoomCapture; }

	// The editor's commands, as their buttons run them.
	void New();
	void Open();
	// False when nothing was saved.
	bool SaveAs();
	void DownloadWaveform();
	void EditTable();
	void UndoEdit();
	void ToggleZoomCapture();
	void ZoomOut();
	void AutoScale();

	// Closing asks about unsaved changes first.
	void reject() override;

protected:
	bool eventFilter(QObject* watched, QEvent* event) override;

private:
	QWidget* BuildGraphAndFields();
	QWidget* BuildButtons();
	QLineEdit* PercentField(acs::WavePercent field, int editId, int spinId);
	void SetDisplayMode(int mode);
	void SetEditMode(int mode);
	void SetDegrees(bool degrees);
	void EnableControls();
	void Redisplay();
	void ShowValues();
	void ShowSelectedPoint();
	// False when the typed value was refused.
	bool ApplyPercent(acs::WavePercent field);
	void StepPercent(acs::WavePercent field, int delta);
	void SelectPoint(int index);
	void StepPoint(int delta);
	// Asks whether to save a changed waveform; false when the user cancelled or the save failed.
	bool SaveIfWanted();
	void EndZoomCapture();
	void OnPress(QPoint pos);
	void OnMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
	void OnRelease(QPoint pos);
	void ShowContextMenu(QPoint globalPos);

	acs::CAcsdeskDoc& m_document;
	acs::WaveformEditing m_editing;
	CWaveformPlot m_plot;
	QFrame* m_graph = nullptr;
	QRadioButton* m_samples = nullptr;
	QRadioButton* m_degrees = nullptr;
	QRadioButton* m_voltageDisplay = nullptr;
	QRadioButton* m_harmonicDisplay = nullptr;
	QRadioButton* m_voltageEdit = nullptr;
	QRadioButton* m_harmonicEdit = nullptr;
	QLineEdit* m_percent[3] = {};
	bool m_percentChanged[3] = {};
	QLabel* m_pointLabel = nullptr;
	QLineEdit* m_pointX = nullptr;
	QLineEdit* m_level = nullptr;
	QLabel* m_phaseLabel = nullptr;
	QLineEdit* m_phase = nullptr;
	bool m_editUnderWay = false;
	bool m_zoomCapture = false;
	bool m_zoomDrag = false;
	QPoint m_zoomStart;
	QPoint m_zoomEnd;
};
