/*
 * Builds a small modal form for one percentage and a flag telling how that percentage is meant.
 * Level() and IsThd() read the live widgets, so they answer after a cancel as well and the caller
 * has to check the dialog result first.
 */
#include "view/ClippedSineDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QVBoxLayout>

CClippedSineDialog::CClippedSineDialog(double level, QWidget* parent)
	: QDialog(parent), m_level(new QDoubleSpinBox(this)), m_thd(new QCheckBox(QStringLiteral("Level is &THD"), this))
{
	setWindowTitle(QStringLiteral("Clipped Sine"));
	m_level->setObjectName(QStringLiteral("level"));
	m_level->setRange(0, 100);
	m_level->setDecimals(1);
	m_level->setSuffix(QStringLiteral(" %"));
	// Comes after range and decimals because the spin box clamps and rounds at once: 120 becomes
	// 100.0.
	m_level->setValue(level);
	m_thd->setObjectName(QStringLiteral("thd"));

	auto* form = new QFormLayout;
	form->addRow(QStringLiteral("Clipping &level:"), m_level);
	form->addRow(QString(), m_thd);
	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(form);
	layout->addWidget(buttons);
}

double CClippedSineDialog::Level() const
{
	return m_level->value();
}

bool CClippedSineDialog::IsThd() const
{
	return m_thd->isChecked();
}
