/*
 * Holds one session: the settings, the power source object, live or simulated, and the state of
 * the two logs. Opening a document reads settings and source from one archive and swaps them in
 * together; saving writes the same sequence. Configuring, toggling simulation or opening a live
 * source replaces or reopens the source and then tells the registered listeners to reconnect. The
 * simulated flag is stored in the file and decides which kind of source is built on loading, so it
 * has to change together with the source.
 */
#include "document/AcsdeskDoc.h"

#include "instrument/CACPowerSource.h"
#include "instrument/CACPowerSourceSimulator.h"
#include "platform/BinaryArchive.h"
#include "platform/UserPrompt.h"
#include "transport/CInstrumentIO.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace acs {

namespace {

// The simulator is handed out through the base class, so the rest of the document works with
// either kind alike.
std::unique_ptr<CACPowerSource> CreateSource(bool simulated)
{
	if (simulated)
		return std::make_unique<CACPowerSourceSimulator>();
	return std::make_unique<CACPowerSource>();
}

void WriteRect(ArchiveWriter& archive, const WindowRect& rect)
{
	archive.WriteInt32(rect.left);
	archive.WriteInt32(rect.top);
	archive.WriteInt32(rect.right);
	archive.WriteInt32(rect.bottom);
}

// Reads in the order WriteRect writes; the two have to change together.
WindowRect ReadRect(ArchiveReader& archive)
{
	WindowRect rect;
	rect.left = archive.ReadInt32();
	rect.top = archive.ReadInt32();
	rect.right = archive.ReadInt32();
	rect.bottom = archive.ReadInt32();
	return rect;
}

std::string SerialNotice(int baudRate, int parity)
{
	char baud[32];
	std::snprintf(baud, sizeof baud, "%d ", baudRate);
	const char* parityText = parity == 0 ? "NONE" : parity == 1 ? "ODD" : parity == 2 ? "EVEN" : "Unknown";
	return std::string("Please make sure the AC source has the Interface type set to SERIAL, the BAUDRATE set to ") +
		baud + ", and the PARITY set to " + parityText + "; then click OK.";
}

// The error_code form does not throw. If the directory cannot be had the path is empty and the
// result is "/"; a root directory keeps its single slash.
std::string CurrentDirectoryWithSlash()
{
	std::error_code error;
	std::string directory = std::filesystem::current_path(error).string();
	if (directory.empty() || directory.back() != '/')
		directory += '/';
	return directory;
}

} // namespace

CAcsdeskDoc::CAcsdeskDoc() : m_workingDirectory(CurrentDirectoryWithSlash()) {}

// The source may already be gone, since OnCloseDocument releases it.
CAcsdeskDoc::~CAcsdeskDoc()
{
	if (m_source)
		m_source->Close();
}

// Clears only the modified mark; settings and source are left to the callers.
void CAcsdeskDoc::DeleteContents()
{
	SetModifiedFlag(false);
}

void CAcsdeskDoc::SetModifiedFlag(bool modified)
{
	// The listener hears about changes only, not about repeated settings of the same state.
	if (m_modified == modified)
		return;
	m_modified = modified;
	if (m_modifiedListener)
		m_modifiedListener(modified);
}

// Starts over with a fresh source, default steps and both logs off; the other settings, log paths
// included, keep their values. A simulated source is returned unopened, and the result is then
// true. For a live one the user is asked for the connection, and the result tells whether it was
// opened.
bool CAcsdeskDoc::NewConfiguration(bool simulated)
{
	DeleteContents();
	if (m_source)
	{
		m_source->Close();
		m_source.reset();
	}
	m_settings.voltageStep = 0.1;
	m_settings.currentStep = 0.1;
	m_settings.frequencyStep = 0.1;
	m_settings.reservedStep = 0.1;
	m_settings.peakCurrentStep = 0.1;
	m_settings.updateInterval = 5;
	m_measurementLogOn = false;
	m_waveformLogOn = false;
	m_simulated = simulated ? 1 : 0;
	m_source = CreateSource(simulated);
	if (simulated)
		return true;
	// Cleared first because ConfigureIO leaves it alone when the editor is missing or cancelled,
	// and an old 1 would then pass for success.
	m_configured = 0;
	ConfigureIO();
	return m_configured != 0;
}

bool CAcsdeskDoc::OnNewDocument()
{
	return NewConfiguration(true);
}

bool CAcsdeskDoc::OnOpenDocument(const std::string& path)
{
	DeleteContents();
	bool read = false;
	try
	{
		const std::vector<uint8_t> bytes = ReadFileBytes(path);
		ArchiveReader archive(bytes);
		read = Serialize(archive);
	}
	catch (const ArchiveFormatError&)
	{
		CurrentPrompt().Show("Cannot read " + path + ": the file is damaged or incomplete.",
			PromptIcon::Error);
	}
	catch (const std::runtime_error& e)
	{
		CurrentPrompt().Show(e.what(), PromptIcon::Error);
	}
	// Reached with read still false after a wrong version tag as well as after an exception, so
	// each failed open ends in a simulated session.
	if (!read)
	{
		// The file is not the document's: a save must ask for a name instead of writing over it.
		NewConfiguration(true);
		m_pathName.clear();
		m_source->Open();
		return false;
	}
	m_source->Open();
	m_pathName = path;
	SetModifiedFlag(false);
	return true;
}

bool CAcsdeskDoc::OnSaveDocument(const std::string& path)
{
	try
	{
		// The document is serialized in memory before the file is touched, so an error while
		// serializing cannot harm an existing file.
		ArchiveWriter archive;
		Serialize(archive);
		SaveFileAtomically(path, archive.Bytes());
	}
	catch (const std::runtime_error& e)
	{
		CurrentPrompt().Show(e.what(), PromptIcon::Error);
		return false;
	}
	// Path and modified mark change only after the write has succeeded; a failed save leaves the
	// document modified under its old name.
	m_pathName = path;
	SetModifiedFlag(false);
	return true;
}

void CAcsdeskDoc::OnCloseDocument()
{
	if (m_source)
	{
		m_source->Close();
		m_source.reset();
	}
	m_measurementLogOn = false;
	m_waveformLogOn = false;
	m_pathName.clear();
	DeleteContents();
}

// The order of these calls is the file format: values carry no names, so the reading overload must
// take them in the same order and with the same types. Any change here needs the same change
// there. A source must exist, as its own data is written last.
void CAcsdeskDoc::Serialize(ArchiveWriter& archive) const
{
	const DocumentSettings& s = m_settings;
	archive.WriteText(VersionTag);
	archive.WriteInt32(s.updateInterval);
	archive.WriteDouble(s.voltageStep);
	archive.WriteDouble(s.currentStep);
	archive.WriteDouble(s.frequencyStep);
	archive.WriteDouble(s.reservedStep);
	archive.WriteDouble(s.peakCurrentStep);
	archive.WriteDouble(s.sampleInterval);
	archive.WriteUInt32(s.mainMask);
	archive.WriteInt32(s.waveformPoints);
	archive.WriteInt32(s.selectedPhase);
	archive.WriteInt32(m_simulated);
	archive.WriteText(s.measurementLogPath);
	archive.WriteText(s.waveformLogPath);
	WriteRect(archive, s.transientTableRect);
	WriteRect(archive, s.commandViewerRect);
	archive.WriteDouble(s.userVoltageMax);
	archive.WriteDouble(s.userVoltageMin);
	archive.WriteDouble(s.userDcVoltageMax);
	archive.WriteDouble(s.userDcVoltageMin);
	archive.WriteDouble(s.userFrequencyMax);
	archive.WriteDouble(s.userFrequencyMin);
	archive.WriteDouble(s.reservedValue);
	archive.WriteText(s.lastTransientFile);
	archive.WriteText(s.lastWaveformFile);
	archive.WriteInt32(s.timeBaseIndex);
	archive.WriteUInt32(s.extMask);
	m_source->Serialize(archive);
}

bool CAcsdeskDoc::Serialize(ArchiveReader& archive)
{
	// Checked before anything else is read, because the fields behind a different tag could not be
	// relied on to have this layout.
	if (archive.ReadText() != VersionTag)
	{
		CurrentPrompt().Show(VersionMessage);
		return false;
	}
	// Everything is read into copies first, so that a damaged file changes nothing.
	DocumentSettings s = m_settings;
	s.updateInterval = archive.ReadInt32();
	s.voltageStep = archive.ReadDouble();
	s.currentStep = archive.ReadDouble();
	s.frequencyStep = archive.ReadDouble();
	s.reservedStep = archive.ReadDouble();
	s.peakCurrentStep = archive.ReadDouble();
	s.sampleInterval = archive.ReadDouble();
	s.mainMask = archive.ReadUInt32();
	s.waveformPoints = archive.ReadInt32();
	s.selectedPhase = archive.ReadInt32();
	const int32_t simulated = archive.ReadInt32();
	s.measurementLogPath = archive.ReadText();
	s.waveformLogPath = archive.ReadText();
	s.transientTableRect = ReadRect(archive);
	s.commandViewerRect = ReadRect(archive);
	s.userVoltageMax = archive.ReadDouble();
	s.userVoltageMin = archive.ReadDouble();
	s.userDcVoltageMax = archive.ReadDouble();
	s.userDcVoltageMin = archive.ReadDouble();
	s.userFrequencyMax = archive.ReadDouble();
	s.userFrequencyMin = archive.ReadDouble();
	s.reservedValue = archive.ReadDouble();
	s.lastTransientFile = archive.ReadText();
	s.lastWaveformFile = archive.ReadText();
	s.timeBaseIndex = archive.ReadInt32();
	s.extMask = archive.ReadUInt32();

	// The stored flag picks the class, which then reads its own part of the archive. The current
	// source stays in use until this has worked.
	std::unique_ptr<CACPowerSource> source = CreateSource(simulated != 0);
	source->Deserialize(archive);

	// Reading is over, so the copies can now replace the live state.
	m_settings = s;
	m_simulated = simulated;
	// A stored path switches its log on; an empty one leaves the switch as it was, and the getters
	// refuse an empty path anyway.
	if (!s.measurementLogPath.empty())
		m_measurementLogOn = true;
	if (!s.waveformLogPath.empty())
		m_waveformLogOn = true;
	if (m_source)
		m_source->Close();
	// The new source is not opened here; OnOpenDocument does that once this returns true.
	m_source = std::move(source);
	return true;
}

// Lets the user edit the connection and tries it until it opens or the user gives up. On success
// the document is marked modified, since the connection belongs to what is saved, and the views
// reconnect.
void CAcsdeskDoc::ConfigureIO()
{
	if (!m_source)
		return;
	// This reference belongs to the present source, which the loop below may replace, so it is
	// used only to fill the starting values.
	CInstrumentIO& io = m_source->IO();
	IoConfigValues values;
	values.type = io.GetType();
	values.interfaceName = io.GetInterfaceName();
	values.address = io.GetAddress();
	values.timeout = io.GetTimeout();
	values.comPort = io.GetComPort();
	values.baudRate = io.GetBaudRate();
	values.parity = io.GetParity();
	if (values.type == IOT_GPIB)
		values.boardIndex = io.GetBoardIndex();

	// The values live outside the loop, so a retry starts the editor from what was last entered.
	for (;;)
	{
		// Cancelling in the first round leaves the existing connection untouched, because the
		// source is closed only after this point.
		if (!m_ioEditor || !m_ioEditor->Edit(values, *m_source))
			return;
		m_source->Close();
		if (values.type == IOT_SERIAL)
			CurrentPrompt().Show(SerialNotice(values.baudRate, values.parity));
		const bool wantSimulation = values.type == IOT_SIMULATION;
		// A new object is needed only when the kind changes; otherwise the closed one is opened
		// again with the new values.
		if (wantSimulation != IsSimulated())
		{
			m_simulated = wantSimulation ? 1 : 0;
			m_source = CreateSource(wantSimulation);
		}
		const int result = m_source->Open(static_cast<IOType>(values.type), values.interfaceName, values.address,
			values.timeout, values.boardIndex, values.baudRate, values.parity, values.comPort);
		if (result == 0)
		{
			m_configured = 1;
			SetModifiedFlag(true);
			UpdateAllViews(HINT_RECONNECT);
			return;
		}
		const PromptAnswer answer = CurrentPrompt().Ask({"Failed to configure device I/O.\nRetry with new parameters?",
			{}, PromptButtons::RetryCancel, PromptIcon::Warning});
		// Tells NewConfiguration that no connection was made, also when an earlier round or
		// session had set it.
		m_configured = 0;
		if (answer != PromptAnswer::Retry)
			return;
	}
}

void CAcsdeskDoc::OnSimulatedOperation()
{
	NewConfiguration(!IsSimulated());
	UpdateAllViews(HINT_RECONNECT);
}

void CAcsdeskDoc::OnRefreshInstrumentState()
{
	UpdateAllViews(HINT_RECONNECT);
}

// The views are told last, so that they act on the state after the reset.
void CAcsdeskDoc::OnResetSource()
{
	if (!m_source)
		return;
	m_source->DeviceClear();
	m_source->Reset();
	m_source->IO().Write("ABORT");
	UpdateAllViews(HINT_RECONNECT);
}

// Connects without asking the user. On failure the old source is already closed and replaced by
// the new, unopened one, and the views are not told.
bool CAcsdeskDoc::OpenLiveSource(int type, const std::string& interfaceName, int address, int timeoutMs)
{
	if (m_source)
		m_source->Close();
	m_source = CreateSource(false);
	// A later save must not store the simulated flag over a live source.
	m_simulated = 0;
	if (m_source->Open(static_cast<IOType>(type), interfaceName, address, timeoutMs) != IO_SUCCESS)
		return false;
	UpdateAllViews(HINT_RECONNECT);
	return true;
}

// Returns null when there is nothing to write to. The returned handle keeps a reference to the
// switch passed in, which is a member of the document, so it must not outlive the document.
LogFile CAcsdeskDoc::OpenLog(const std::string& path, const char* what, bool& on)
{
	// Never through a link, never blocking on a pipe, and only into a regular file: a settings file from
	// elsewhere names these paths.
	const int fd =
		::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
	// Saved at once, because the calls that follow may overwrite errno.
	const int openError = errno;
	struct stat status{};
	// Testing the open descriptor instead of the path makes sure the file examined is the one
	// written to.
	const bool regular = fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
	if (!regular)
	{
		if (fd >= 0)
			::close(fd);
		// A path that cannot be created (a missing folder) is skipped for this measurement, as always.
		if (fd < 0 && openError != ELOOP && openError != ENXIO && openError != EISDIR)
			return nullptr;
		// Reached for a link (ELOOP), a pipe without a reader (ENXIO), a folder (EISDIR), or
		// anything that opened but is not a regular file. Turning the switch off keeps the warning
		// from returning at each measurement.
		on = false;
		CurrentPrompt().Show(std::string("The ") + what + " " + path +
				" is not a regular file (it is a link, a pipe, a folder or a device). Logging to it is turned off.",
			PromptIcon::Warning);
		return nullptr;
	}
	// A simulated session starts its logs afresh.
	if (IsSimulated() && ::ftruncate(fd, 0) != 0)
	{
		::close(fd);
		return nullptr;
	}
	::fcntl(fd, F_SETFL, O_APPEND);
	// From here the stream owns the descriptor and closes it; until then each early return has to
	// close it itself.
	std::FILE* file = ::fdopen(fd, "a");
	if (!file)
	{
		::close(fd);
		return nullptr;
	}
	// The writer shows a write error once; further measurements would only repeat it.
	return LogFile(file, LogFileCloser{[&on] { on = false; }});
}

LogFile CAcsdeskDoc::GetMeasurementLog()
{
	if (!m_measurementLogOn || m_settings.measurementLogPath.empty())
		return nullptr;
	return OpenLog(m_settings.measurementLogPath, "measurement log", m_measurementLogOn);
}

LogFile CAcsdeskDoc::GetWaveformLog()
{
	if (!m_waveformLogOn || m_settings.waveformLogPath.empty())
		return nullptr;
	return OpenLog(m_settings.waveformLogPath, "waveform log", m_waveformLogOn);
}

// Lists logs that are switched on and have a path, whether or not a file is open at the moment.
std::vector<std::string> CAcsdeskDoc::LogsBeingWritten() const
{
	std::vector<std::string> paths;
	if (m_measurementLogOn && !m_settings.measurementLogPath.empty())
		paths.push_back(m_settings.measurementLogPath);
	if (m_waveformLogOn && !m_settings.waveformLogPath.empty())
		paths.push_back(m_settings.waveformLogPath);
	return paths;
}

int CAcsdeskDoc::AddUpdateListener(std::function<void(int)> listener)
{
	// Numbers only count up, so a removed listener's id is not handed to a later one.
	const int id = m_nextListener++;
	m_listeners.emplace(id, std::move(listener));
	return id;
}

void CAcsdeskDoc::RemoveUpdateListener(int id)
{
	m_listeners.erase(id);
}

void CAcsdeskDoc::UpdateAllViews(int hint)
{
	// A listener may remove itself while being told.
	const auto listeners = m_listeners;
	// Running over the copy means a listener removed during the round is still called in it, and
	// one added during the round first hears the next hint.
	for (const auto& [id, listener] : listeners)
		listener(hint);
}

} // namespace acs
