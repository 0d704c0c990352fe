#include "automation/DocumentAutomation.h"

#include "automation/CallQueue.h"
#include "document/AcsdeskDoc.h"
#include "instrument/CACPowerSource.h"

#include <QVariant>

namespace {

QList<QVariant> BoolReply(bool result)
{
	return {QVariant(result)};
}

bool Delivered(acs::IoResult result)
{
	return result == acs::IO_SUCCESS || result == acs::IO_OUT_OF_LIMITS;
}

} // namespace

CDocumentAutomation::CDocumentAutomation(acs::CAcsdeskDoc& document, CCallQueue& calls, QObject* parent)
	: QObject(parent), m_document(document), m_calls(calls)
{
}

void CDocumentAutomation::Reset(const QDBusMessage& message)
{
	// Its instrument errors are not caught here: the queue answers them as errors.
	m_calls.Submit(message, [this](const QDBusMessage& call) {
		m_document.OnResetSource();
		return call.createReply();
	});
}

bool CDocumentAutomation::Open(short type, const QString& interfaceName, short address, short timeout,
	const QDBusMessage& message)
{
	const QByteArray name = interfaceName.toUtf8().left(MaxInterfaceNameBytes);
	m_calls.Submit(message, [this, type, name, address, timeout](const QDBusMessage& call) {
		const bool opened = m_document.OpenLiveSource(type, name.toStdString(), address, timeout);
		return call.createReply(BoolReply(opened));
	});
	return false;
}

bool CDocumentAutomation::MeasureVoltCurr(const QDBusMessage& message, double&, double&)
{
	m_calls.Submit(message, [this](const QDBusMessage& call) {
		double voltage = acs::NO_READING;
		double current = acs::NO_READING;
		bool measured = false;
		try
		{
			acs::CACPowerSource& source = *m_document.GetSource();
			voltage = source.MeasureVoltageAC();
			current = source.ReadCurrentAC();
			measured = true;
		}
		catch (const std::exception&)
		{
			// The boolean is the report; a value read before the failure is still handed back.
		}
		return call.createReply({QVariant(measured), QVariant(voltage), QVariant(current)});
	});
	return false;
}

bool CDocumentAutomation::SetOutput(double voltage, double currentLimit, short outputState, const QDBusMessage& message)
{
	m_calls.Submit(message, [this, voltage, currentLimit, outputState](const QDBusMessage& call) {
		bool sent = false;
		try
		{
			acs::CACPowerSource& source = *m_document.GetSource();
			// A value outside the instrument's own limits is not the client's failure; a command that
			// never reached the instrument is.
			bool delivered = Delivered(source.SetVoltage(voltage));
			delivered = Delivered(source.SetCurrentLimit(currentLimit)) && delivered;
			delivered = Delivered(source.SetOutputState(outputState != 0)) && delivered;
			sent = delivered;
		}
		catch (const std::exception&)
		{
		}
		return call.createReply(BoolReply(sent));
	});
	return false;
}
