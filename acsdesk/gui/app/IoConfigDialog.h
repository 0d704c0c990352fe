// The I/O configuration dialog: how the program reaches the AC source, and the search for one.
#pragma once

#include "document/IoConfiguration.h"

#include <QDialog>
#include <map>

class QComboBox;
class QLineEdit;
class QScrollBar;

class CIoConfigDialog : public QDialog
{
	Q_OBJECT

public:
	static constexpr int MaxInterfaceNameLength = 128;

	// The values are shown as given; Values() holds the user's choice after OK.
	CIoConfigDialog(const acs::IoConfigValues& values, acs::CACPowerSource* source, QWidget* parent = nullptr);

	const acs::IoConfigValues& Values() const { return m_values; }
	// The control with the given resource number.
	QWidget* Control(int controlId) const;

	// Enables the controls that the I/O type uses; throws CAcSrcException 202 for a type outside 0..3.
	void ApplyTypeEnabling(int type);
	// Searches for a source; true when the user accepted one (the dialog has then been closed with OK).
	bool AutoDetect();

	void accept() override;

private:
	void OnSelchangeIOType(int index);
	// Reads and checks every field; false after the message, with the focus on the failing field.
	bool ReadControls();
	bool ReadInt(QLineEdit* edit, int min, int max, bool checkRange, int& value);

	acs::IoConfigValues m_values;
	acs::CACPowerSource* m_source;
	QComboBox* m_type;
	QLineEdit* m_interfaceName;
	QLineEdit* m_address;
	QScrollBar* m_addressSpin;
	QLineEdit* m_timeout;
	QScrollBar* m_timeoutSpin;
	QLineEdit* m_boardIndex;
	QScrollBar* m_boardIndexSpin;
	QComboBox* m_comPort;
	QComboBox* m_baudRate;
	QComboBox* m_parity;
	std::map<int, QWidget*> m_controls;
};

// Shows the dialog for the document's I/O configuration.
class CIoConfigEditor : public acs::IoConfigEditor
{
public:
	explicit CIoConfigEditor(QWidget* parent) : m_parent(parent) {}
	bool Edit(acs::IoConfigValues& values, acs::CACPowerSource& source) override;

private:
	QWidget* m_parent;
};
