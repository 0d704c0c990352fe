// libFuzzer target: any bytes read as a ".tls" transient file. A file that reads must write back to a
// file that reads to the same bytes again, and the list's operations must hold on what was read.
#include "transients/TransientEditorState.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool Read(acs::CTransientEditorState& editor, const std::vector<uint8_t>& bytes)
{
	try
	{
		editor.Decode(bytes);
		return true;
	}
	catch (const acs::TransientFormatError&)
	{
		return false;
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	acs::CTransientEditorState editor;
	if (!Read(editor, std::vector<uint8_t>(data, data + size)))
		return 0;
	const std::vector<uint8_t> written = editor.Encode();
	acs::CTransientEditorState again;
	if (!Read(again, written) || again.Encode() != written)
		std::abort();

	acs::CTransientList& list = editor.List();
	list.GetTotalDuration();
	if (list.Count() > 0)
	{
		list.InsertStep(list.Count());
		editor.EditValue(0, acs::TC_VOLTAGE, 120.0, false);
		editor.EditValue(list.Count() - 1, acs::TC_DURATION, 0.5, false);
		list.DeleteStep(0);
	}
	return 0;
}
