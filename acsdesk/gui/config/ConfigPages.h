// The two pages of the "Configure Measurements" sheet. Each control's object name is its resource number.
#pragma once

#include "measconfig/MeasurementSettings.h"

#include <QWidget>

class CTreeCtrlX;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QScrollBar;

enum ConfigPageId : int
{
	IDD_CONFIG_MEAS = 138,
	IDD_CONFIG_WAVEFORM = 192,
};

enum ConfigControl : int
{
	IDC_MAIN_DISPLAY = 1329,
	IDC_EXT_DISPLAY = 1052,
	IDC_LABELS_FREQUENCY = 1331,
	IDC_LABELS_HARMONIC = 1284,
	IDC_MEASUREMENT_TREE = 1315,
	IDC_UPDATE_RATE = 1061,
	IDC_UPDATE_RATE_SPIN = 1062,
	IDC_CONTINUOUS = 1209,
	IDC_MEASUREMENT_LOG = 1159,
	IDC_MEASUREMENT_LOG_PATH = 1163,
	IDC_MEASUREMENT_LOG_BROWSE = 1164,
	IDC_WAVEFORM_LOG = 1160,
	IDC_WAVEFORM_LOG_PATH = 1161,
	IDC_WAVEFORM_LOG_BROWSE = 1162,
};

// "Config Waveform Display": what each plot shows and how harmonics are labelled.
class CConfigWaveform : public QWidget
{
	Q_OBJECT

public:
	CConfigWaveform(const acs::WaveformPageValues& values, int sourceCaps, QWidget* parent = nullptr);

	acs::WaveformPageValues Values() const;

private:
	QComboBox* m_mainDisplay;
	QComboBox* m_extDisplay;
	QRadioButton* m_byFrequency;
	QRadioButton* m_byNumber;
};

// "Configure Measurements": the readings, the continuous-measurement rate and the logs.
class CConfigMeas : public QWidget
{
	Q_OBJECT

public:
	CConfigMeas(const acs::MeasurementPageValues& values, int sourceCaps, QWidget* parent = nullptr);

	// False after telling the user, with the focus on the field to correct, when the update rate is not
	// a whole number of seconds from 1 to 64 or a checked log has no file.
	bool ReadControls(acs::MeasurementPageValues& values) const;

private:
	struct LogControls
	{
		QCheckBox* enable;
		QLineEdit* path;
		QWidget* browse;
	};

	struct LogKind
	{
		int checkId;
		const char* checkText;
		int editId;
		int browseId;
		const char* filter;
		const char* suffix;
	};

	QWidget* CreateLogRow(LogControls& log, const LogKind& kind, const acs::LogChoice& choice);
	void Browse(const LogControls& log, const LogKind& kind);

	acs::SelectionMasks m_masks;
	CTreeCtrlX* m_tree;
	QLineEdit* m_updateRate;
	QScrollBar* m_updateRateSpin;
	QCheckBox* m_continuous;
	LogControls m_measurementLog;
	LogControls m_waveformLog;
};
