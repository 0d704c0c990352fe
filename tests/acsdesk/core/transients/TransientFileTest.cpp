/*
 * Checks the transient file format from both sides: bytes put together by hand are compared with
 * what the editor's Encode returns, and Decode or OpenFile then has to bring the same settings
 * back. TwoStepEditor supplies the list that the tests start from, and the offset constants locate
 * single records inside its encoding. The damage tests shorten or alter that encoding and expect a
 * TransientFormatError, while the last test looks at what a failed save or open leaves in the
 * editor and which messages it shows.
 */
#include "transients/TransientEditorState.h"

#include "ScriptedServices.h"
#include "TempDir.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

using namespace acs;

namespace {

// Little-endian bytes built independently of the program's archive code.
struct Bytes
{
	std::vector<uint8_t> data;

	Bytes& U16(uint16_t v)
	{
		data.push_back(static_cast<uint8_t>(v));
		data.push_back(static_cast<uint8_t>(v >> 8));
		return *this;
	}
	Bytes& U32(uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			data.push_back(static_cast<uint8_t>(v >> (8 * i)));
		return *this;
	}
	// The bit pattern is copied out and shifted, so the least significant byte comes first
	// whatever the byte order of the host.
	Bytes& F64(double v)
	{
		uint64_t bits;
		std::memcpy(&bits, &v, sizeof bits);
		for (int i = 0; i < 8; i++)
			data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
		return *this;
	}
	Bytes& Raw(const std::string& s)
	{
		data.insert(data.end(), s.begin(), s.end());
		return *this;
	}
	// The field order is the file's, not the column order, and the step number is not written. A
	// step takes 13 * 8 bytes of numbers, one length byte and the text, which is 113 bytes for
	// "SINUSOID". The single length byte only suits short names; a name of 300 characters has
	// another form.
	Bytes& Step(const CTransientListStep& s)
	{
		F64(s.Get(TC_PEAK_CURRENT)).F64(s.Get(TC_DC_OFFSET)).F64(s.Get(TC_DURATION)).F64(s.Get(TC_FREQ_SLEW));
		F64(s.Get(TC_PHASE)).F64(s.Get(TC_FREQUENCY)).F64(s.Get(TC_VOLTAGE)).F64(s.Get(TC_START));
		F64(s.Get(TC_VOLT_SLEW));
		data.push_back(static_cast<uint8_t>(s.GetText(TC_WAVEFORM).size()));
		Raw(s.GetText(TC_WAVEFORM));
		return F64(s.Get(TC_DC_SLEW)).F64(s.Get(TC_VOLT_RAMP_END)).F64(s.Get(TC_FREQ_RAMP_END)).F64(s.Get(TC_DC_RAMP_END));
	}
};

// Ten doubles and twenty-four 32-bit values: 80 + 96 = 176 bytes. The header has no part of
// variable length, so the offsets below hold for any list.
constexpr size_t kHeaderSize = 176;
constexpr size_t kClassRecordStart = kHeaderSize + 2;  // after the step count
constexpr size_t kClassRecordSize = 2 + 2 + 2 + 18;

// The upper limits are raised before the edits so that 120 V and 400 Hz lie within them, and
// RebuildList has to follow SetStepCount to give the list its two steps. The three kinds of edit
// also switch on the list mode flags that the byte test expects.
CTransientEditorState TwoStepEditor()
{
	CTransientEditorState editor;
	editor.List().UpperLimit().Set(TC_VOLTAGE, 300);
	editor.List().UpperLimit().Set(TC_FREQUENCY, 1000);
	editor.SetStepCount(2);
	editor.RebuildList();
	editor.EditValue(0, TC_VOLTAGE, 120, false);
	editor.EditValue(1, TC_DURATION, 0.25, false);
	editor.EditValue(1, TC_FREQUENCY, 400, false);
	editor.EditText(1, TC_WAVEFORM, "SQUARE", false);
	return editor;
}

} // namespace

TEST(TransientFile, TwoStepListBytes)
{
	const CTransientEditorState editor = TwoStepEditor();
	const std::vector<uint8_t> bytes = editor.Encode();
	const CTransientList& list = editor.List();

	Bytes expected;
	// The first step carries the class record with the name; the second only refers back to it
	// with 0x8001.
	expected.U16(2).U16(0xFFFF).U16(724).U16(18).Raw("CTransientListStep").Step(*list.GetStep(0));
	expected.U16(0x8001).Step(*list.GetStep(1)).U32(16);
	// Flags 3 and 4 come from the voltage edit, 5 and 6 from the frequency edit and 11 from the
	// waveform edit. Columns 7 to 10 were not edited and stay 0.
	const uint32_t flags[16] = {1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
	for (uint32_t flag : flags)
		expected.U32(flag);
	expected.U32(1);

	ASSERT_EQ(kHeaderSize + expected.data.size(), bytes.size());
	EXPECT_EQ(expected.data, std::vector<uint8_t>(bytes.begin() + kHeaderSize, bytes.end()));

	// Header: the axis choices first, the editor's step count last, the defaults in between.
	Bytes header;
	header.U32(3).U32(0).F64(0.0).F64(0.1).F64(0.1);
	const TransientGraphRanges& r = editor.GraphRanges();
	header.F64(r.timeStart).F64(r.timeEnd).F64(r.leftMin).F64(r.leftMax).F64(r.rightMin).F64(r.rightMax);
	header.U32(0).U32(1).U32(1).F64(0.0).U32(0).U32(1);
	for (int i = 0; i < 16; i++)
		header.U32(50);
	header.U32(2);
	EXPECT_EQ(header.data, std::vector<uint8_t>(bytes.begin(), bytes.begin() + kHeaderSize));
}

TEST(TransientFile, LongWaveformNameHasA16BitLength)
{
	CTransientEditorState editor = TwoStepEditor();
	// Longer than the source takes, so only a file can hold it.
	const std::string name(300, 'W');
	// Setting the text on the step itself goes round the name check of EditText.
	editor.List().GetStep(0)->SetText(TC_WAVEFORM, name);
	const std::vector<uint8_t> bytes = editor.Encode();
	// The name follows the first step's nine numbers.
	const size_t at = kClassRecordStart + kClassRecordSize + 9 * 8;
	ASSERT_GT(bytes.size(), at + 3 + name.size());
	// 0xFF announces a 16-bit length, low byte first: 0x2C, 0x01 is 0x012C = 300.
	EXPECT_EQ(0xFF, bytes[at]);
	EXPECT_EQ(0x2C, bytes[at + 1]);
	EXPECT_EQ(0x01, bytes[at + 2]);
	EXPECT_EQ(name, std::string(bytes.begin() + static_cast<long>(at) + 3, bytes.begin() + static_cast<long>(at) + 303));

	CTransientEditorState read;
	read.Decode(bytes);
	EXPECT_EQ(name, read.List().GetStep(0)->GetText(TC_WAVEFORM));
}

TEST(TransientFile, WrittenFileReadsBackEqual)
{
	CTransientEditorState editor = TwoStepEditor();
	editor.SetAxes(TC_FREQUENCY, TC_VOLTAGE);
	editor.SetGraphRanges({0.5, 2.0, -1, 300, 40, 500});
	editor.SetViewTable(true);
	editor.SetExecutionMode(TransientExecutionMode::Repeat);
	// The execution's repeat times (7) and the list's repeat count (9) differ, so a mix-up of the
	// two would show.
	editor.SetRepeatTimes(7);
	editor.SetMeasurementStep(2);
	editor.SetMeasurementEnabled(false);
	editor.SetOffsetTime(-0.125);
	editor.List().SetRepeatCount(9);
	// Values that the editing rules would not produce are stored as they are.
	editor.List().GetStep(1)->Set(TC_PHASE, -45);
	editor.List().GetStep(0)->Set(TC_VOLT_SLEW, SLEW_INFINITE);

	TempDir dir;
	const std::string path = dir.File("two.tls");
	ASSERT_TRUE(editor.SaveFile(path));
	EXPECT_FALSE(editor.IsModified());
	EXPECT_EQ(path, editor.FilePath());

	CTransientEditorState read;
	ASSERT_EQ(CTransientEditorState::OpenResult::Opened, read.OpenFile(path));
	// Equal bytes could still hide a setting that is missing from the encoding, so the getters are
	// compared as well.
	EXPECT_EQ(editor.Encode(), read.Encode());
	ASSERT_EQ(2, read.List().Count());
	for (int i = 0; i < 2; i++)
		EXPECT_EQ(*editor.List().GetStep(i), *read.List().GetStep(i)) << i;
	EXPECT_EQ(editor.List().GetListModeFlags(), read.List().GetListModeFlags());
	EXPECT_EQ(9, read.List().RepeatCount());
	EXPECT_EQ(TC_FREQUENCY, read.LeftAxis());
	EXPECT_EQ(TC_VOLTAGE, read.RightAxis());
	EXPECT_EQ(2.0, read.GraphRanges().timeEnd);
	EXPECT_EQ(500, read.GraphRanges().rightMax);
	EXPECT_TRUE(read.ViewTable());
	EXPECT_EQ(TransientExecutionMode::Repeat, read.ExecutionMode());
	EXPECT_EQ(7, read.RepeatTimes());
	EXPECT_EQ(2, read.MeasurementStep());
	EXPECT_FALSE(read.MeasurementEnabled());
	EXPECT_EQ(-0.125, read.OffsetTime());
	EXPECT_EQ(2, read.StepCount());
	EXPECT_EQ(path, read.FilePath());
	EXPECT_FALSE(read.IsModified());
}

TEST(TransientFile, EveryTruncationIsAFormatError)
{
	const std::vector<uint8_t> bytes = TwoStepEditor().Encode();
	// Runs from an empty file to one that lacks just its last byte, so no field at the end is
	// optional.
	for (size_t size = 0; size < bytes.size(); size++)
	{
		CTransientEditorState read;
		const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
		EXPECT_THROW(read.Decode(cut), TransientFormatError) << size;
		// Nothing of a failed file reaches the editor's header.
		EXPECT_EQ(3, read.StepCount()) << size;
	}
}

TEST(TransientFile, EveryAlteredClassRecordIsAFormatError)
{
	const std::vector<uint8_t> bytes = TwoStepEditor().Encode();
	// 202 + 104 + 1 + 8 = 315. The two assertions below confirm the position before bytes are
	// altered there.
	const size_t secondTag = kClassRecordStart + kClassRecordSize + 13 * 8 + 1 + 8;  // after step 1 ("SINUSOID")
	ASSERT_EQ(0x01, bytes[secondTag]);
	ASSERT_EQ(0x80, bytes[secondTag + 1]);

	std::vector<size_t> positions;
	for (size_t i = kClassRecordStart; i < kClassRecordStart + kClassRecordSize; i++)
		positions.push_back(i);
	positions.push_back(secondTag);
	positions.push_back(secondTag + 1);
	for (size_t at : positions)
		for (uint8_t flip : {0x01, 0x20, 0x80})
		{
			std::vector<uint8_t> altered = bytes;
			altered[at] ^= flip;
			CTransientEditorState read;
			EXPECT_THROW(read.Decode(altered), TransientFormatError) << at << " " << int(flip);
		}
}

TEST(TransientFile, ExtraFlagsAreDropped)
{
	const std::vector<uint8_t> bytes = TwoStepEditor().Encode();
	// Replace "16 flags, repeat count" by 17 flags (the last one 7) and the same repeat count.
	const size_t flagCountAt = bytes.size() - 4 - 16 * 4 - 4;
	std::vector<uint8_t> altered(bytes.begin(), bytes.begin() + static_cast<long>(flagCountAt));
	Bytes tail;
	tail.U32(17);
	for (int i = 0; i < 16; i++)
		tail.U32(i % 2);
	// The extra flag and the repeat count differ, so a reader that stopped after 16 flags would
	// return 7 instead of 4.
	tail.U32(7).U32(4);
	altered.insert(altered.end(), tail.data.begin(), tail.data.end());

	CTransientEditorState read;
	read.Decode(altered);
	for (int i = 0; i < 16; i++)
		EXPECT_EQ(i % 2, read.List().GetListModeFlags()[static_cast<size_t>(i)]) << i;
	EXPECT_EQ(4, read.List().RepeatCount());
}

TEST(TransientFile, FileErrorsAreReported)
{
	// The prompt is not passed to the editor, yet it records the editor's messages, so it has to
	// exist before the first failing call.
	ScriptedPrompt prompt;
	TempDir dir;

	CTransientEditorState editor = TwoStepEditor();
	EXPECT_FALSE(editor.SaveFile(dir.File("missing/x.tls")));
	EXPECT_TRUE(editor.IsModified());

	const std::string missing = dir.File("none.tls");
	EXPECT_EQ(CTransientEditorState::OpenResult::CannotOpen, editor.OpenFile(missing));
	// A file that cannot be opened leaves the present list alone, unlike one that opens but cannot
	// be decoded.
	EXPECT_EQ(2, editor.List().Count());

	// 300 bytes are more than the header needs, so the content is at fault here and not the
	// length.
	const std::string garbage = dir.Write("garbage.tls", std::string(300, '\x07'));
	EXPECT_EQ(CTransientEditorState::OpenResult::UnknownFormat, editor.OpenFile(garbage));
	// The editor starts over with a new list.
	EXPECT_EQ(3, editor.StepCount());
	EXPECT_EQ(3, editor.List().Count());
	EXPECT_FALSE(editor.IsModified());
	EXPECT_FALSE(editor.List().IsListMode(TC_FREQUENCY));

	// One message per failed call, in the order of the calls.
	ASSERT_EQ(3u, prompt.Requests().size());
	EXPECT_EQ("Error opening file.", prompt.Requests()[0].text);
	EXPECT_EQ("Error Opening Transient file: " + missing, prompt.Requests()[1].text);
	EXPECT_EQ("Error", prompt.Requests()[1].title);
	EXPECT_EQ("Error: Unknown file format for file: " + garbage, prompt.Requests()[2].text);
}
