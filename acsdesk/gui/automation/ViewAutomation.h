// The main view's automation object: "/View", interface "Srcdesk.View".
#pragma once

#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>

#include <string>

class CACsrcView;
class CCallQueue;

namespace acs {
class CAcsdeskDoc;
class CACPowerSource;
}

class CViewAutomation : public QObject
{
	Q_OBJECT
	Q_CLASSINFO("D-Bus Interface", "Srcdesk.View")
	// A text for the client's own use; writing it has no other effect.
	Q_PROPERTY(QString ResourceID READ ResourceID WRITE SetResourceID)

public:
	CViewAutomation(acs::CAcsdeskDoc& document, CACsrcView& view, CCallQueue& calls, QObject* parent = nullptr);

	QString ResourceID() const { return m_resourceId; }
	void SetResourceID(const QString& text) { m_resourceId = text; }

	// The slots answer through the call queue; an instrument failure is the error
	// "Srcdesk.Error.Instrument" with the member's context text in front of the message.
public Q_SLOTS:
	// *RST only.
	Q_SCRIPTABLE void Reset(const QDBusMessage& message);
	// A new acquisition's AC+DC voltage.
	Q_SCRIPTABLE double MeasureVoltage(const QDBusMessage& message);
	// A new acquisition's AC+DC current.
	Q_SCRIPTABLE double MeasureCurrent(const QDBusMessage& message);
	// Re-reads the output settings into the view, starts an acquisition as the Measure button does
	// (immediate while the transient editor is open) and fetches up to `points` samples; false when the
	// acquisition did not start or nothing came.
	// `reserved` is not used.
	Q_SCRIPTABLE bool MeasureVoltageArray(short points, short reserved, const QDBusMessage& message, QList<double>& values);
	Q_SCRIPTABLE bool MeasureCurrentArray(short points, short reserved, const QDBusMessage& message, QList<double>& values);
	// A new acquisition's harmonic currents judged against the limits of `limitClass` ("A" or "D"): pass,
	// the harmonic with the highest ratio of reading to limit, and that ratio. An unknown class is
	// "org.freedesktop.DBus.Error.InvalidArgs"; readings that cannot be judged (Class D without a power
	// reading) are "Srcdesk.Error.NotJudged".
	Q_SCRIPTABLE bool HarmonicCheck(const QString& limitClass, const QDBusMessage& message, int& worst, double& ratio);
	// Writes the measurement report (PDF) to an absolute path; a relative path is
	// "org.freedesktop.DBus.Error.InvalidArgs", a file that cannot be written "Srcdesk.Error.File".
	Q_SCRIPTABLE void ExportReport(const QString& path, const QDBusMessage& message);

private:
	using Fetch = int (acs::CACPowerSource::*)(double* values, int n);

	void SubmitMeasurement(const QDBusMessage& message, const std::string& context,
		double (acs::CACPowerSource::*measure)());
	void SubmitArray(const QDBusMessage& message, short points, const std::string& context, Fetch fetch);
	acs::CACPowerSource& Source() const;

	acs::CAcsdeskDoc& m_document;
	CACsrcView& m_view;
	CCallQueue& m_calls;
	QString m_resourceId;
};
