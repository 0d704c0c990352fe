// The single settings document: the user's settings and the one instrument object, stored as a ".set"
// file.
#pragma once

#include "document/DocumentSettings.h"
#include "document/IoConfiguration.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace acs {

class ArchiveReader;
class ArchiveWriter;
class CACPowerSource;

// What the views are told when the document changes.
enum UpdateHint : int
{
	HINT_MEASUREMENT_SETTINGS = 0,
	HINT_RECONNECT = '*',
	HINT_WAVESHAPES = '+',
	HINT_TIME_BASE = ',',
};

struct LogFileCloser
{
	void operator()(std::FILE* file) const { std::fclose(file); }
	// Called by a writer whose write failed; the document turns that log off.
	std::function<void()> writeFailed;
};
using LogFile = std::unique_ptr<std::FILE, LogFileCloser>;

class CAcsdeskDoc
{
public:
	static constexpr const char* VersionTag = "1999A0100";
	static constexpr const char* VersionMessage =
		"The file is not the correct version. Please re-save the file using this version of the GUI.";

	CAcsdeskDoc();
	~CAcsdeskDoc();
	CAcsdeskDoc(const CAcsdeskDoc&) = delete;
	CAcsdeskDoc& operator=(const CAcsdeskDoc&) = delete;

	// Life cycle.
	bool NewConfiguration(bool simulated);
	bool OnNewDocument();
	// False after its message when the file cannot be used (unreadable, damaged, another version): the
	// document is then a new, untitled simulated one, so that a later save cannot write over that file.
	bool OnOpenDocument(const std::string& path);
	// Writes the file through a temporary beside it; false (after a message) when that fails.
	bool OnSaveDocument(const std::string& path);
	void OnCloseDocument();
	void Serialize(acs::ArchiveWriter& archive) const;
	// Throws acs::ArchiveFormatError when the data ends early or is corrupt; false after the version
	// message when the file has another version tag. Either way the document is unchanged.
	bool Serialize(acs::ArchiveReader& archive);
	void ConfigureIO();

	// Commands the document handles.
	void OnSimulatedOperation();
	void OnRefreshInstrumentState();
	// Device clear, reset and "ABORT"; instrument errors propagate to the caller.
	void OnResetSource();
	// The automation client's connection: the present source is closed and replaced by a new live one
	// (never the simulator), which is opened with these values. True after the views were told to
	// reconnect; false leaves the new source unconnected.
	bool OpenLiveSource(int type, const std::string& interfaceName, int address, int timeoutMs);

	CACPowerSource* GetSource() const { return m_source.get(); }
	DocumentSettings& Settings() { return m_settings; }
	const DocumentSettings& Settings() const { return m_settings; }
	bool IsSimulated() const { return m_simulated != 0; }
	bool IsConfigured() const { return m_configured != 0; }
	const std::string& WorkingDirectory() const { return m_workingDirectory; }

	// The logs are on while their file object exists; the getters open the path for appending
	// (emptied in simulation) and give nothing when it cannot be opened or the log is off. A log path
	// that is not a regular file (a link, a pipe, a device) is never opened: the log is turned off after
	// one message, and so is a log whose write fails.
	bool IsMeasurementLogOn() const { return m_measurementLogOn; }
	bool IsWaveformLogOn() const { return m_waveformLogOn; }
	void SetMeasurementLogOn(bool on) { m_measurementLogOn = on; }
	void SetWaveformLogOn(bool on) { m_waveformLogOn = on; }
	LogFile GetMeasurementLog();
	LogFile GetWaveformLog();
	// The paths of the logs that are on (measurement log first), so that the user sees what is written.
	std::vector<std::string> LogsBeingWritten() const;

	const std::string& GetPathName() const { return m_pathName; }
	void SetPathName(const std::string& path) { m_pathName = path; }
	bool IsModified() const { return m_modified; }
	void SetModifiedFlag(bool modified = true);

	// The views' update mechanism. Listeners are called in the order they were added.
	int AddUpdateListener(std::function<void(int hint)> listener);
	void RemoveUpdateListener(int id);
	void UpdateAllViews(int hint);
	// Told whenever the modified flag changes, so that the frame can show it.
	void SetModifiedListener(std::function<void(bool)> listener) { m_modifiedListener = std::move(listener); }

	// The dialog that ConfigureIO shows; without one, ConfigureIO ends as if it was cancelled.
	void SetIoConfigEditor(IoConfigEditor* editor) { m_ioEditor = editor; }

private:
	void DeleteContents();
	LogFile OpenLog(const std::string& path, const char* what, bool& on);

	DocumentSettings m_settings;
	std::unique_ptr<CACPowerSource> m_source;
	int32_t m_simulated = 0;
	int32_t m_configured = 0;
	bool m_measurementLogOn = false;
	bool m_waveformLogOn = false;
	std::string m_workingDirectory;
	std::string m_pathName;
	bool m_modified = false;
	std::map<int, std::function<void(int)>> m_listeners;
	int m_nextListener = 1;
	std::function<void(bool)> m_modifiedListener;
	IoConfigEditor* m_ioEditor = nullptr;
};

} // namespace acs
