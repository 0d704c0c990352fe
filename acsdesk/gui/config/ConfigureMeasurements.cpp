/*
 * Runs the sheet modally on a copy of the document's settings, which is applied only after OK, so
 * Cancel changes nothing in the document. The measurement part of the copy is refreshed whenever
 * its page passes ReadControls, the waveform part only on OK. The tab widget reports just the new
 * page, so m_currentPage remembers the one being left.
 */
#include "config/ConfigureMeasurements.h"

#include "config/ConfigPages.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

CConfigureMeasurementsSheet::CConfigureMeasurementsSheet(
	const acs::MeasurementSheetValues& values, int sourceCaps, QWidget* parent)
	: QDialog(parent), m_values(values)
{
	setWindowTitle(QStringLiteral("Configure Measurements"));
	m_pages = new QTabWidget(this);
	// Both page names stay readable.
	m_pages->setUsesScrollButtons(false);
	m_waveformPage = new CConfigWaveform(values.waveform, sourceCaps, m_pages);
	m_measurementPage = new CConfigMeas(values.measurement, sourceCaps, m_pages);
	m_pages->addTab(m_waveformPage, QStringLiteral("Config Waveform Display"));
	m_pages->addTab(m_measurementPage, QStringLiteral("Configure Measurements"));
	connect(m_pages, &QTabWidget::currentChanged, this, &CConfigureMeasurementsSheet::OnPageChanged);

	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
	buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
	connect(buttons, &QDialogButtonBox::accepted, this, &CConfigureMeasurementsSheet::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &CConfigureMeasurementsSheet::reject);

	auto* layout = new QVBoxLayout(this);
	layout->addWidget(m_pages);
	layout->addWidget(buttons);
}

void CConfigureMeasurementsSheet::OnPageChanged(int index)
{
	// Leaving the measurement page checks it; a bad update rate keeps it in front.
	if (m_pages->widget(m_currentPage) == m_measurementPage && !m_measurementPage->ReadControls(m_values.measurement))
	{
		// Going back emits currentChanged again; unblocked, it would re-enter this method, check
		// the page a second time and show the same message twice.
		const QSignalBlocker blocker(m_pages);
		m_pages->setCurrentIndex(m_currentPage);
		return;
	}
	m_currentPage = index;
}

void CConfigureMeasurementsSheet::accept()
{
	if (!m_measurementPage->ReadControls(m_values.measurement))
	{
		const QSignalBlocker blocker(m_pages);
		m_pages->setCurrentWidget(m_measurementPage);
		// OnPageChanged does not run while the signal is blocked, so the remembered page has to be
		// brought into line here.
		m_currentPage = m_pages->currentIndex();
		return;
	}
	m_values.waveform = m_waveformPage->Values();
	QDialog::accept();
}

bool ShowConfigureMeasurements(acs::CAcsdeskDoc& document, QWidget* parent)
{
	const acs::CACPowerSource* source = document.GetSource();
	// Without a source the capabilities count as 0: the sheet still opens, with the external
	// display list disabled.
	CConfigureMeasurementsSheet sheet(acs::SheetValuesFromDocument(document), source ? source->GetSourceCaps() : 0, parent);
	if (sheet.exec() != QDialog::Accepted)
		return false;
	acs::ApplySheetValues(document, sheet.Values());
	return true;
}
