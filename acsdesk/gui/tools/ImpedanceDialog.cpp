/*
 * Shows the source's output impedance and writes it back on OK. The constructor builds the
 * controls and reads the source once; after that the source is left alone until accept() has
 * checked both numbers. Cancel closes the dialog without a write.
 */
#include "tools/ImpedanceDialog.h"

#include "instrument/CACPowerSource.h"
#include "instrument/OutputImpedance.h"
#include "tools/ToolControls.h"
#include "widgets/NumberFields.h"
#include "widgets/RealSpin.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <exception>

namespace {

// These limits serve both the spins and the check in accept(), so arrows and typing share one
// range, in ohms and henrys.
constexpr double RealMax = 1;
constexpr double ReactiveMax = 0.001;

} // namespace

CImpedanceDlg::CImpedanceDlg(acs::CACPowerSource& source, QWidget* parent)
	: QDialog(parent), m_source(source), m_enable(new QCheckBox(QStringLiteral("&Enable Impedance Control"), this))
{
	setWindowTitle(QStringLiteral("Output Impedance"));
	m_enable->setObjectName(ControlName(IDC_ENABLE));
	SpinField real = MakeSpinField(this, ControlName(IDC_REAL), ControlName(IDC_REAL_SPIN), 0, RealMax, 0.01, 4);
	// The step is a hundredth of the range, as for the real part: 0.001 / 0.00001 = 100 steps.
	SpinField reactive = MakeSpinField(this, ControlName(IDC_REACTIVE), ControlName(IDC_REACTIVE_SPIN),
		0, ReactiveMax, 0.00001, 4);
	m_real = real.edit;
	m_reactive = reactive.edit;

	auto* grid = new QGridLayout;
	grid->addWidget(m_enable, 0, 0, 1, 3);
	auto* realLabel = new QLabel(QStringLiteral("&Real Impedance"), this);
	realLabel->setBuddy(m_real);
	grid->addWidget(realLabel, 1, 0);
	grid->addWidget(real.row, 1, 1);
	grid->addWidget(new QLabel(QStringLiteral("Ohms"), this), 1, 2);
	auto* reactiveLabel = new QLabel(QStringLiteral("Rea&ctive Impedance"), this);
	reactiveLabel->setBuddy(m_reactive);
	grid->addWidget(reactiveLabel, 2, 0);
	grid->addWidget(reactive.row, 2, 1);
	grid->addWidget(new QLabel(QStringLiteral("Henrys"), this), 2, 2);
	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(grid);
	layout->addWidget(buttons);

	// Declared outside the try block: if Read throws, the assignment never happens and the
	// controls show the default values of this object.
	acs::OutputImpedance impedance;
	try
	{
		impedance = acs::OutputImpedance::Read(source);
	}
	catch (const std::exception& e)
	{
		acs::ToAcSrcException(e, "Error getting Impedance values").ReportError();
	}
	m_enable->setChecked(impedance.enabled);
	m_real->setText(CRealSpin::ValueText(impedance.real, 4));
	m_reactive->setText(CRealSpin::ValueText(impedance.reactive, 4));
}

void CImpedanceDlg::accept()
{
	acs::OutputImpedance impedance;
	// An unusable number ends the method before anything is written, and the dialog stays open.
	if (!ReadNumberField(m_real, 0, RealMax, impedance.real)
		|| !ReadNumberField(m_reactive, 0, ReactiveMax, impedance.reactive))
		return;
	impedance.enabled = m_enable->isChecked();
	try
	{
		impedance.Write(m_source);
	}
	catch (const std::exception& e)
	{
		acs::ToAcSrcException(e, "Error setting value:").ReportError();
		// After a failed write the dialog keeps the entered values, so the user can try again or
		// cancel.
		return;
	}
	QDialog::accept();
}
