// Stores a waveshape in the source's waveform memory under a name, or deletes a user waveshape from it:
// the model behind the "Download Waveform" dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace acs {

class CACPowerSource;

class WaveformDownload
{
public:
	// Dialog results.
	static constexpr int ResultDownloaded = 1;
	static constexpr int ResultClosed = 2;
	static constexpr int ResultDefineFailed = -2;
	static constexpr int ResultSendFailed = -3;
	static constexpr size_t MaxNameLength = 12;

	// points: the processed samples to store. catalogChanged: the document's update hint that makes the
	// main panel refill its list of waveshapes.
	WaveformDownload(CACPowerSource& source, std::vector<double> points, std::function<void()> catalogChanged);

	// Fills the list from the source's catalog.
	void Start();
	// Every change of the name field. A character that breaks the naming rule is reported and the field
	// is cut before it.
	void NameTyped(const std::string& text);
	void NamePicked(const std::string& name);
	// Defines the name (unless replacing) and sends the points; returns the dialog's result.
	int AddOrReplace();
	// Deletes the named waveshape unless it is the active one; the dialog stays open.
	void Delete();

	const std::string& NameField() const { return m_field; }
	// Sorted, standard shapes included.
	const std::vector<std::string>& Names() const { return m_names; }
	bool Replacing() const { return m_replacing; }
	const std::string& AcceptCaption() const { return m_acceptCaption; }
	bool AcceptEnabled() const { return m_acceptEnabled; }
	bool DeleteEnabled() const { return m_deleteEnabled; }

private:
	std::string NameToUse() const { return m_field.substr(0, MaxNameLength); }
	bool InList(const std::string& name) const;
	// The source stores the change before its catalog shows it.
	void WaitAndAnnounce();

	CACPowerSource& m_source;
	std::vector<double> m_points;
	std::function<void()> m_catalogChanged;
	std::vector<std::string> m_names;
	std::string m_field;
	bool m_replacing = false;
	std::string m_acceptCaption = "Add Waveform";
	bool m_acceptEnabled = false;
	bool m_deleteEnabled = false;
};

// The editor's report of a dialog result: success and failure boxes; nothing for Close.
void ReportDownloadResult(int result);

} // namespace acs
