// The parameter dialogs of the four test generators of the "Tests" menu. Each shows the remembered values,
// refuses a value outside its range with the range message, and on its create button remembers the values
// in the profile and closes.
#pragma once

#include "transients/TestGenerators.h"

#include <QDialog>

#include <functional>
#include <vector>

class CRealSpin;
class QButtonGroup;
class QFormLayout;
class QLineEdit;
class QVBoxLayout;

class CGeneratorDialog : public QDialog
{
	Q_OBJECT

public:
	struct Field
	{
		const char* label;
		int editId;
		int spinId;
		double min, max;          // accepted on create
		double spinMin, spinMax;  // where the arrows stop
		double step;
		double* value;
		const char* unit;  // shown after the arrows; nullptr for none
	};

	CGeneratorDialog(int dialogId, const char* title, const char* createText, int createId, QWidget* parent);

	void AddField(const Field& field);
	// Between the fields and the buttons.
	void AddWidget(QWidget* widget);
	// Runs after every field was read, before the dialog closes.
	void SetOnCreate(std::function<void()> onCreate) { m_onCreate = std::move(onCreate); }
	// Runs before the fields' values are taken; false keeps the dialog open (it has told the user why).
	void SetCheck(std::function<bool()> check) { m_check = std::move(check); }
	QLineEdit* Edit(int editId) const;

private:
	void OnCreate();

	struct Entry
	{
		Field field;
		QLineEdit* edit;
	};
	std::vector<Entry> m_entries;
	QFormLayout* m_form = nullptr;
	QVBoxLayout* m_body = nullptr;
	std::function<void()> m_onCreate;
	std::function<bool()> m_check;
};

enum GeneratorDialogId : int
{
	IDD_DROPOUT = 194,
	IDD_INRUSH = 195,
	IDD_SURGE_SAG = 179,
	IDD_RING_GENERATOR = 199,
};

// Each shows its dialog with the profile's values; true when the user created the transient, with the
// parameters read and remembered.
bool AskInrushParameters(acs::InrushParameters& parameters, QWidget* parent);
bool AskDropoutParameters(acs::DropoutParameters& parameters, QWidget* parent);
bool AskSurgeSagParameters(acs::SurgeSagParameters& parameters, QWidget* parent);
bool AskRingParameters(acs::RingParameters& parameters, QWidget* parent);
