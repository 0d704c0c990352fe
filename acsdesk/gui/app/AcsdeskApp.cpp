#include "app/AcsdeskApp.h"

bool CAcsdeskApp::IsAutomationSwitch(const QString& argument)
{
	for (const char* name : {"automation", "embedding"})
	{
		for (const char* prefix : {"-", "--", "/"})
			if (argument.compare(QString::fromUtf8(prefix) + QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
				return true;
	}
	return false;
}

void CAcsdeskApp::InitInstance(const QStringList& arguments)
{
	QString file;
	for (qsizetype i = 1; i < arguments.size(); i++)
	{
		if (IsAutomationSwitch(arguments[i]))
			m_automation = true;
		else if (file.isEmpty())
			file = arguments[i];
	}

	m_frame = std::make_unique<CMainFrame>(m_document);
	m_ioEditor = std::make_unique<CIoConfigEditor>(m_frame.get());
	m_document.SetIoConfigEditor(m_ioEditor.get());

	if (m_automation)
	{
		// Clients get a simulated source until they open a connection; the automation server attaches
		// to the document and the hidden window.
		m_document.OnNewDocument();
		return;
	}
	m_frame->show();
	m_frame->OpenDocumentFile(file.isEmpty() ? QString::fromUtf8(DefaultSettingsFile) : file);
}
