// The smaller windows of the waveform editor: "New Arbitrary Waveform", the "Waveform Table Editor",
// "Download Waveform", and the file dialog with its waveform type and separator choices.
#pragma once

#include "waveforms/WaveformDownload.h"
#include "waveforms/WaveformEditing.h"

#include <QDialog>
#include <QFileDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;

namespace acs {
class CACPowerSource;
}

class NewWaveformDialog : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 166;
	enum Control : int
	{
		IDC_SHAPE = 1080,
		IDC_PARAMETER = 1221,
		IDC_PARAMETER_LABEL = 1292,
	};

	explicit NewWaveformDialog(QWidget* parent = nullptr);

	QWidget* Control(int id) const;
	acs::WaveShapeKind Kind() const;
	double Parameter() const { return m_parameter; }

	// The parameter is checked against the shape's range first.
	void accept() override;

private:
	void OnShapeChanged();

	QComboBox* m_shape;
	QLabel* m_label;
	QLineEdit* m_edit;
	double m_parameter = 25;
};

class WaveformTableDialog : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 190;
	static constexpr int TableId = 1321;

	// The rows and columns of the editor's master representation; the row of selectedRow is current.
	WaveformTableDialog(const acs::WaveformEditing& editing, int selectedRow, QWidget* parent = nullptr);

	QTableView* Table() const { return m_table; }
	// Every cell's text, row by row.
	std::vector<std::vector<std::string>> Cells() const;

private:
	QTableView* m_table;
	QStandardItemModel* m_model;
};

class DownloadWaveformDialog : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 151;
	enum Control : int
	{
		IDC_ACCEPT = 1,
		IDC_CLOSE = 2,
		IDC_DELETE = 3,
		IDC_NAME = 1207,
	};

	// Reads the source's catalog at once. catalogChanged is the document's hint to the main panel.
	DownloadWaveformDialog(acs::CACPowerSource& source, std::vector<double> points, std::function<void()> catalogChanged,
		QWidget* parent = nullptr);

	QWidget* Control(int id) const;
	QListWidget* List() const { return m_list; }

	// Close ends the dialog with its own result.
	void reject() override;

private:
	void OnNameEdited(const QString& text);
	void OnNamePicked();
	void OnAccept();
	void OnDelete();
	void FillList();
	void ShowState();

	acs::WaveformDownload m_download;
	QLineEdit* m_name;
	QListWidget* m_list;
	QPushButton* m_accept;
	QPushButton* m_delete;
};

// Qt's own file dialog with "Waveform Type" and "Separator", usable only for the text file types.
class WaveformFileDialog : public QFileDialog
{
	Q_OBJECT

public:
	enum Control : int
	{
		IDC_TYPE_VOLTAGE = 1282,
		IDC_TYPE_HARMONICS = 1309,
		IDC_SEPARATOR_TAB = 1310,
		IDC_SEPARATOR_COMMA = 1311,
	};

	struct Choice
	{
		std::string path;
		acs::WaveFileType type;
		bool harmonics;
		bool tab;
	};

	WaveformFileDialog(QWidget* parent, bool save, const QString& initialPath);

	QWidget* Control(int id) const;
	acs::WaveFileType Type() const;
	Choice Chosen() const;

	// Runs the dialog; nothing when cancelled.
	static std::optional<Choice> Ask(QWidget* parent, bool save, const QString& initialPath);

private:
	void OnFilterSelected();

	QStringList m_filters;
	QRadioButton* m_voltage;
	QRadioButton* m_harmonics;
	QRadioButton* m_tab;
	QRadioButton* m_comma;
};
