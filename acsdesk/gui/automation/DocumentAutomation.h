// The document's automation object: "/Document", interface "Srcdesk.Document".
#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

class CCallQueue;

namespace acs {
class CAcsdeskDoc;
}

class CDocumentAutomation : public QObject
{
	Q_OBJECT
	Q_CLASSINFO("D-Bus Interface", "Srcdesk.Document")

public:
	static constexpr qsizetype MaxInterfaceNameBytes = 256;

	CDocumentAutomation(acs::CAcsdeskDoc& document, CCallQueue& calls, QObject* parent = nullptr);

	// The slots answer through the call queue; what they return themselves is not sent, but their
	// signatures are what introspection shows.
public Q_SLOTS:
	// The toolbar's Reset: device clear, *RST, "ABORT", then the views re-read the instrument.
	Q_SCRIPTABLE void Reset(const QDBusMessage& message);
	// Replaces the source by a live one on this connection; the interface name is cut to 256 bytes.
	Q_SCRIPTABLE bool Open(short type, const QString& interfaceName, short address, short timeout,
		const QDBusMessage& message);
	// A new acquisition's AC voltage, then the AC current of the same acquisition. A value not measured
	// is 9.9e37.
	Q_SCRIPTABLE bool MeasureVoltCurr(const QDBusMessage& message, double& voltage, double& current);
	// Voltage, current limit and output state, without the user limits.
	Q_SCRIPTABLE bool SetOutput(double voltage, double currentLimit, short outputState, const QDBusMessage& message);

private:
	acs::CAcsdeskDoc& m_document;
	CCallQueue& m_calls;
};
