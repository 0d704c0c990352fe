/*
 * Turns each D-Bus call into a lambda handed to the call queue; the lambda drives the source, the
 * measurement area or the report writer and builds the reply message. What the slots return is a
 * placeholder, so a result has to be put into the lambda's reply to reach the client. Arguments
 * are captured by value, which keeps a lambda independent of whether its slot has already
 * returned.
 */
#include "automation/ViewAutomation.h"

#include "analysis/HarmonicLimits.h"
#include "automation/CallQueue.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"
#include "measure/MeasurementArea.h"
#include "report/MeasurementReport.h"
#include "view/ACsrcView.h"

#include <QFileInfo>
#include <QVariant>

#include <stdexcept>
#include <vector>

namespace {

constexpr const char* NotJudgedErrorName = "Srcdesk.Error.NotJudged";
constexpr const char* FileErrorName = "Srcdesk.Error.File";

} // namespace

CViewAutomation::CViewAutomation(acs::CAcsdeskDoc& document, CACsrcView& view, CCallQueue& calls, QObject* parent)
	: QObject(parent), m_document(document), m_view(view), m_calls(calls)
{
}

// Looked up on each use and not stored, because CDocumentAutomation::Open can replace the
// document's source between two calls. Callers use it inside their try blocks, so a missing source
// reaches the client as the same kind of error reply as an instrument failure.
acs::CACPowerSource& CViewAutomation::Source() const
{
	acs::CACPowerSource* source = m_document.GetSource();
	if (source == nullptr)
		throw std::runtime_error("The document has no source.");
	return *source;
}

void CViewAutomation::Reset(const QDBusMessage& message)
{
	m_calls.Submit(message, [this](const QDBusMessage& call) {
		try
		{
			Source().Reset();
			return call.createReply();
		}
		catch (const std::exception& error)
		{
			return InstrumentErrorReply(call, {}, error);
		}
	});
}

double CViewAutomation::MeasureVoltage(const QDBusMessage& message)
{
	SubmitMeasurement(message, {}, &acs::CACPowerSource::MeasureVoltageACDC);
	return 0;
}

double CViewAutomation::MeasureCurrent(const QDBusMessage& message)
{
	SubmitMeasurement(message, "Error measuring current from automation client", &acs::CACPowerSource::MeasureCurrentACDC);
	return 0;
}

bool CViewAutomation::MeasureVoltageArray(short points, short, const QDBusMessage& message, QList<double>&)
{
	SubmitArray(message, points, "Error reading voltage data:", &acs::CACPowerSource::FetchVoltageWaveform);
	return false;
}

bool CViewAutomation::MeasureCurrentArray(short points, short, const QDBusMessage& message, QList<double>&)
{
	SubmitArray(message, points, "Error reading current data:", &acs::CACPowerSource::FetchCurrentWaveform);
	return false;
}

bool CViewAutomation::HarmonicCheck(const QString& limitClass, const QDBusMessage& message, int&, double&)
{
	m_calls.Submit(message, [this, limitClass](const QDBusMessage& call) {
		// Case and outer blanks do not count: " class d " becomes "CLASS D" and selects Class D.
		// "B" stays at None and is refused before a measurement is started.
		const QString name = limitClass.trimmed().toUpper();
		const acs::HarmonicLimitClass chosen = name == QLatin1String("A") || name == QLatin1String("CLASS A")
			? acs::HarmonicLimitClass::ClassA
			: name == QLatin1String("D") || name == QLatin1String("CLASS D") ? acs::HarmonicLimitClass::ClassD
																			  : acs::HarmonicLimitClass::None;
		if (chosen == acs::HarmonicLimitClass::None)
			return call.createErrorReply(QDBusError::InvalidArgs,
				QStringLiteral("Unknown limit class \"%1\": use \"A\" or \"D\".").arg(limitClass));
		try
		{
			const acs::HarmonicCheckResult result = acs::MeasureHarmonicCheck(Source(), chosen);
			// An unjudged result is an error and not a reply with pass false, so a client cannot
			// mistake missing readings for a device that exceeds its limits.
			if (!result.verdict.judged)
				return call.createErrorReply(QString::fromLatin1(NotJudgedErrorName),
					QString::fromStdString(acs::HarmonicVerdictText(result.verdict, chosen)));
			return call.createReply(
				{QVariant(result.verdict.pass), QVariant(result.verdict.worst), QVariant(result.verdict.ratio)});
		}
		catch (const std::exception& error)
		{
			return InstrumentErrorReply(call, "Error measuring harmonics:", error);
		}
	});
	return false;
}

void CViewAutomation::ExportReport(const QString& path, const QDBusMessage& message)
{
	// There is no try block around the report: as in CDocumentAutomation::Reset, an instrument
	// error is left for the queue to answer.
	m_calls.Submit(message, [this, path](const QDBusMessage& call) {
		// The program's working directory means nothing to the client.
		if (!QFileInfo(path).isAbsolute())
			return call.createErrorReply(
				QDBusError::InvalidArgs, QStringLiteral("The report path must be absolute: \"%1\".").arg(path));
		QString error;
		if (!WriteMeasurementReport(path, m_document, m_view, error))
			return call.createErrorReply(QString::fromLatin1(FileErrorName), error);
		return call.createReply();
	});
}

// The reading is chosen by a member function pointer, so the voltage and current slots share one
// body and differ only in the pointer and the context text.
void CViewAutomation::SubmitMeasurement(const QDBusMessage& message, const std::string& context,
	double (acs::CACPowerSource::*measure)())
{
	m_calls.Submit(message, [this, context, measure](const QDBusMessage& call) {
		try
		{
			return call.createReply(QVariant((Source().*measure)()));
		}
		catch (const std::exception& error)
		{
			return InstrumentErrorReply(call, context, error);
		}
	});
}

// Failures take two ways out: steps that report their own failure end in a normal reply with false
// and an empty list, while a bad count or an exception becomes an error reply.
void CViewAutomation::SubmitArray(const QDBusMessage& message, short points, const std::string& context, Fetch fetch)
{
	m_calls.Submit(message, [this, points, context, fetch](const QDBusMessage& call) {
		if (points < 1)
			return call.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("The number of points must be at least 1."));
		// Success and failure go through the same builder, so the client gets a boolean and a list
		// of doubles in both cases, the list being empty on failure.
		const auto reply = [&call](bool result, const QList<double>& values) {
			return call.createReply({QVariant(result), QVariant::fromValue(values)});
		};
		try
		{
			CMeasurementArea* area = m_view.MeasurementArea();
			if (area == nullptr)
				return reply(false, {});
			// The acquisition steps the output to the voltage the view holds. The client may have changed
			// the output since the view last read it (SetOutput, Reset), and a stale value would undo that.
			m_view.ReadOutputSettings();
			// The acquisition reports its own failure.
			if (area->TriggerAcquisition() == 0)
				return reply(false, {});
			// The check above guarantees at least 1 here; a negative count converted to size_t
			// would ask for an enormous buffer.
			std::vector<double> values(static_cast<size_t>(points));
			const int stored = (Source().*fetch)(values.data(), points);
			// The fetch has reported its own failure; nothing fetched is no success.
			if (stored <= 0)
				return reply(false, {});
			// Only the filled front of the buffer is sent: with 1000 points asked for and 600
			// stored, the reply holds 600 values and not the 400 zeros behind them.
			return reply(true, QList<double>(values.begin(), values.begin() + stored));
		}
		catch (const std::exception& error)
		{
			return InstrumentErrorReply(call, context, error);
		}
	});
}
