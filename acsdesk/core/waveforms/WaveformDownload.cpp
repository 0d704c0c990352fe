/*
 * Drives naming, storing and deleting waveforms in the source's memory, and keeps the name list
 * and button states that go with it. Start has to run first to fill the list, since NameTyped
 * looks names up there to choose between adding and replacing. NameTyped and NamePicked record
 * that choice in m_replacing, and AddOrReplace relies on it to decide whether the name must be
 * defined before the data are sent. A completed download ends with a blocking wait and then the
 * catalog callback.
 */
#include "waveforms/WaveformDownload.h"

#include "instrument/CACPowerSource.h"
#include "platform/Clock.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <cctype>

namespace acs {

namespace {

constexpr uint32_t StoreWaitMs = 3000;

// Plain range tests keep the naming rule independent of the locale; bytes outside ASCII are
// refused.
bool IsAsciiLetter(char c)
{
	return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsAsciiDigit(char c)
{
	return c >= '0' && c <= '9';
}

std::string Trim(const std::string& text)
{
	const size_t first = text.find_first_not_of(" \t\r\n");
	if (first == std::string::npos)
		return {};
	// A character that is not blank exists at this point, so the second search cannot fail. For "
	// abc\r\n" the positions are 1 and 3, giving a length of 3.
	return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
	// The sizes are compared first because std::equal reads as many characters from b as a has.
	// The casts matter because toupper is undefined for negative char values.
	return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
		return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
	});
}

} // namespace

WaveformDownload::WaveformDownload(CACPowerSource& source, std::vector<double> points, std::function<void()> catalogChanged)
	: m_source(source), m_points(std::move(points)), m_catalogChanged(std::move(catalogChanged))
{
}

void WaveformDownload::Start()
{
	m_acceptEnabled = false;
	m_deleteEnabled = false;
	// The list is emptied before the query, so a failed read leaves it empty with both buttons
	// off.
	m_names.clear();
	std::vector<std::string> names;
	if (m_source.ReadWaveformCatalog(names) != 0)
	{
		CurrentPrompt().Show("Error fetching waveform list from Source.", PromptIcon::Warning);
		return;
	}
	m_names = std::move(names);
	std::sort(m_names.begin(), m_names.end());
}

bool WaveformDownload::InList(const std::string& name) const
{
	return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

void WaveformDownload::NameTyped(const std::string& text)
{
	// A digit is allowed from the second character on: "a1" passes, while "1a" is cut to an empty
	// field, which disables both buttons. The part before the offending character has already
	// passed, so the repeated call cannot report again.
	for (size_t i = 0; i < text.size(); i++)
	{
		const bool allowed = IsAsciiLetter(text[i]) || (i > 0 && IsAsciiDigit(text[i]));
		if (!allowed)
		{
			CurrentPrompt().Show("\"" + text + "\" :" + "Non-alphanumeric chars and initial digits not permitted.");
			// Cutting the field changes it again, and that change sets the buttons.
			NameTyped(text.substr(0, i));
			return;
		}
	}
	m_field = text;
	const bool standard = CACPowerSource::IsStandardShape(text);
	m_acceptEnabled = !text.empty() && !standard;
	m_replacing = InList(text);
	m_acceptCaption = m_replacing ? "Replace Waveform" : "Add Waveform";
	m_deleteEnabled = m_replacing && !standard;
}

// The name is taken to come from the list, so it is marked as replacing without a lookup or a
// check of its characters.
void WaveformDownload::NamePicked(const std::string& name)
{
	m_field = name;
	m_replacing = true;
	m_acceptCaption = "Replace";
	m_acceptEnabled = m_deleteEnabled = !CACPowerSource::IsStandardShape(name);
}

int WaveformDownload::AddOrReplace()
{
	// Lives until the return, so the wait cursor also covers the pause in WaitAndAnnounce.
	ScopedWaitCursor wait;
	const std::string name = NameToUse();
	// Only a new name is defined, and this must succeed before any points are sent. Either failure
	// returns before the wait and the callback.
	if (!m_replacing && m_source.DefineWaveform(name) != 0)
		return ResultDefineFailed;
	if (m_source.SendWaveformData(name, m_points.data(), m_points.size()) != 0)
		return ResultSendFailed;
	WaitAndAnnounce();
	return ResultDownloaded;
}

void WaveformDownload::Delete()
{
	const std::string name = NameToUse();
	// The buttons never offer this; the standard shapes live in the source for good.
	if (name.empty() || CACPowerSource::IsStandardShape(name))
		return;
	std::string active;
	// Without the active shape there is no telling whether the deletion is safe.
	if (m_source.GetWaveShape(active) != 0)
	{
		CurrentPrompt().Show("Error deleting user waveform from Source.", PromptIcon::Warning);
		return;
	}
	// The reply is trimmed and compared without regard to case, so differences in spacing or
	// letter case cannot hide that the shape is in use.
	if (EqualIgnoringCase(name, Trim(active)))
	{
		CurrentPrompt().Show("Error: Can not delete the active waveform.\nThe waveform you have selected to delete is currenty "
							 "in use. Select a different waveform from the main screen and try again.");
		return;
	}
	if (m_source.DeleteWaveform(name) != 0)
		CurrentPrompt().Show("Error deleting user waveform from Source.", PromptIcon::Warning);
	else
	{
		m_names.erase(std::remove(m_names.begin(), m_names.end(), name), m_names.end());
		// Evaluates the field again against the shortened list, which is what sets the caption and
		// buttons after a deletion.
		NameTyped(m_field);
	}
	WaitAndAnnounce();
}

void WaveformDownload::WaitAndAnnounce()
{
	// Blocks the caller for three seconds; the callback comes after it because it makes the panel
	// read the catalog again.
	CurrentClock().Sleep(StoreWaitMs);
	if (m_catalogChanged)
		m_catalogChanged();
}

void ReportDownloadResult(int result)
{
	// Both failure codes lead to the same warning.
	if (result == WaveformDownload::ResultDownloaded)
		CurrentPrompt().Show("The waveform download was sucessfull.\nTo make this waveform the Active Waveshape, select it "
							 "from the list of waveshapes on the main screen.");
	else if (result != WaveformDownload::ResultClosed)
		CurrentPrompt().Show("Error downloading the waveform to the source. ", PromptIcon::Warning);
}

} // namespace acs
