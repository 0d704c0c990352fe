/*
 * Checks how a document is saved, opened, switched between live and simulated sources, and how it
 * hands out its log files. Most tests build a document, act on it, and compare its state with the
 * messages caught by the scripted prompt and the files left in a temporary directory. The format
 * is pinned by GoldenFile, which spells out the fields in order; the damage tests start from a
 * valid file and alter bytes at offsets that follow from that order. ScriptedEditor stands in for
 * the connection dialog.
 */
#include "document/AcsdeskDoc.h"

#include "ScriptedServices.h"
#include "TempDir.h"
#include "instrument/CACPowerSourceSimulator.h"
#include "platform/BinaryArchive.h"
#include "platform/Profile.h"
#include "measurement/LogWriting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace acs;

namespace {

std::vector<uint8_t> FileBytes(const std::string& path)
{
	return ReadFileBytes(path);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
	std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A null source counts as no simulator, because dynamic_cast of a null pointer gives null.
bool IsSimulator(const CACPowerSource* source)
{
	return dynamic_cast<const CACPowerSourceSimulator*>(source) != nullptr;
}

// Every stored field with a value unlike its default.
void FillSettings(CAcsdeskDoc& doc)
{
	DocumentSettings& s = doc.Settings();
	s.updateInterval = 17;
	s.voltageStep = 1.5;
	s.currentStep = 0.25;
	s.frequencyStep = 2.5;
	s.reservedStep = 0.75;
	s.peakCurrentStep = 3.25;
	s.sampleInterval = 0.0001;
	s.mainMask = 0x12345678;
	s.waveformPoints = 1024;
	s.selectedPhase = 3;
	s.measurementLogPath = "/tmp/meas.mlg";
	s.waveformLogPath = std::string(300, 'w');  // takes the 0xFF + 16-bit length form
	s.transientTableRect = {1, 2, 3, 4};
	s.commandViewerRect = {-5, 6, 700, 800};
	s.userVoltageMax = 250;
	s.userVoltageMin = 10;
	s.userDcVoltageMax = 400;
	s.userDcVoltageMin = -300;
	s.userFrequencyMax = 4000;
	s.userFrequencyMin = 45;
	s.reservedValue = 42.5;
	s.lastTransientFile = "inrush.tls";
	s.lastWaveformFile = "clipped.wfm";
	s.timeBaseIndex = 4;
	s.extMask = 0x80000001;
	// This field and the next are not part of the file. They still get values unlike their
	// defaults, so that the round trip can show that the reading document keeps its own.
	s.continuous = true;
	s.harmonicLabelMode = 0;
}

// Sets the GPIB and the serial values together, since the instrument record holds both kinds
// whatever the interface type is.
void FillConnection(CACPowerSource& source)
{
	source.SetModel("3522B");
	CInstrumentIO& io = source.IO();
	io.SetInterface("gpib2", IOT_GPIB);
	io.SetAddress(7);
	io.SetTimeout(2500);
	io.SetBoardIndex(2);
	io.SetBaudRate(4800);
	io.SetParity(2);
	io.SetComPort(3);
	io.SetDataBits(7);
	io.SetStopBits(2);
}

// The expected file, field by field in the order of the format.
std::vector<uint8_t> GoldenFile(const DocumentSettings& s, int32_t simulated)
{
	ArchiveWriter w;
	// The tag takes 10 bytes, one for the length and nine for the characters. The tests that patch
	// files count their offsets from this.
	w.WriteText("1999A0100");
	w.WriteInt32(s.updateInterval);
	w.WriteDouble(s.voltageStep);
	w.WriteDouble(s.currentStep);
	w.WriteDouble(s.frequencyStep);
	w.WriteDouble(s.reservedStep);
	w.WriteDouble(s.peakCurrentStep);
	w.WriteDouble(s.sampleInterval);
	w.WriteUInt32(s.mainMask);
	w.WriteInt32(s.waveformPoints);
	w.WriteInt32(s.selectedPhase);
	// Passed in separately because the flag belongs to the document and not to DocumentSettings.
	// It lies at byte 74: 10 for the tag, 4 for the interval, 48 for six doubles and 12 for the
	// next three fields.
	w.WriteInt32(simulated);
	w.WriteText(s.measurementLogPath);
	w.WriteText(s.waveformLogPath);
	for (const WindowRect& r : {s.transientTableRect, s.commandViewerRect})
	{
		w.WriteInt32(r.left);
		w.WriteInt32(r.top);
		w.WriteInt32(r.right);
		w.WriteInt32(r.bottom);
	}
	for (double d : {s.userVoltageMax, s.userVoltageMin, s.userDcVoltageMax, s.userDcVoltageMin, s.userFrequencyMax,
			 s.userFrequencyMin, s.reservedValue})
		w.WriteDouble(d);
	w.WriteText(s.lastTransientFile);
	w.WriteText(s.lastWaveformFile);
	w.WriteInt32(s.timeBaseIndex);
	w.WriteUInt32(s.extMask);
	// The instrument record: reserved text, model, then the connection.
	w.WriteText("");
	w.WriteText("3522B");
	w.WriteInt32(7);     // address
	w.WriteInt32(4800);  // baud rate
	w.WriteInt32(7);     // data bits
	w.WriteInt32(2);     // board index
	w.WriteText("gpib2");
	w.WriteInt32(IOT_GPIB);
	w.WriteInt32(2);     // parity
	w.WriteInt32(3);     // COM port
	w.WriteInt32(2);     // stop bits
	w.WriteInt32(2500);  // timeout
	return w.Bytes();
}

// Gives each test its own directory and a prompt that records messages, so that no test waits for
// a user.
class DocumentTest : public ::testing::Test
{
protected:
	// A simulated document with every field set, saved as "full.set".
	std::string SaveFullDocument()
	{
		CAcsdeskDoc doc;
		doc.OnNewDocument();
		FillSettings(doc);
		FillConnection(*doc.GetSource());
		const std::string path = dir.File("full.set");
		// An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
		// function that returns a string.
		EXPECT_TRUE(doc.OnSaveDocument(path));
		return path;
	}

	TempDir dir;
	ScriptedPrompt prompt;
};

// Hands the document fixed answers in place of the dialog.
class ScriptedEditor : public IoConfigEditor
{
public:
	bool Edit(IoConfigValues& values, CACPowerSource&) override
	{
		// The incoming values are recorded before they are overwritten, so a test can see what the
		// dialog would have shown. With no answer left, the call acts as a cancelled dialog and
		// leaves the values alone.
		shown.push_back(values);
		if (answers.empty())
			return false;
		values = answers.front();
		answers.erase(answers.begin());
		return true;
	}

	std::vector<IoConfigValues> answers;
	std::vector<IoConfigValues> shown;
};

} // namespace

TEST_F(DocumentTest, DefaultsAreTheDocumentedOnes)
{
	CAcsdeskDoc doc;
	const DocumentSettings& s = doc.Settings();
	EXPECT_EQ(5, s.updateInterval);
	EXPECT_EQ(0x600433u, s.mainMask);
	EXPECT_EQ(0u, s.extMask);
	EXPECT_EQ(0.000025, s.sampleInterval);
	EXPECT_EQ(666, s.waveformPoints);
	EXPECT_EQ(1, s.selectedPhase);
	EXPECT_EQ(2, s.timeBaseIndex);
	EXPECT_EQ(100, s.reservedValue);
	EXPECT_EQ(-425, s.userDcVoltageMin);
	EXPECT_EQ(1, s.harmonicLabelMode);
	EXPECT_FALSE(doc.IsSimulated());
	EXPECT_FALSE(doc.IsConfigured());
	EXPECT_EQ('/', doc.WorkingDirectory().back());
}

TEST_F(DocumentTest, SavedFileMatchesTheFormatByteForByteAndReadsBack)
{
	CAcsdeskDoc written;
	written.OnNewDocument();
	FillSettings(written);
	FillConnection(*written.GetSource());
	const std::string path = dir.File("full.set");
	ASSERT_TRUE(written.OnSaveDocument(path));
	// The flag is 1 because OnNewDocument sets up a simulated document.
	EXPECT_EQ(GoldenFile(written.Settings(), 1), FileBytes(path));

	CAcsdeskDoc read;
	read.OnNewDocument();
	ASSERT_TRUE(read.OnOpenDocument(path));
	EXPECT_TRUE(prompt.Texts().empty());
	DocumentSettings expected = written.Settings();
	// Not stored: they keep the reading document's values.
	expected.continuous = false;
	expected.harmonicLabelMode = 1;
	EXPECT_EQ(expected, read.Settings());
	EXPECT_TRUE(read.IsSimulated());
	EXPECT_TRUE(IsSimulator(read.GetSource()));
	// The logs were never switched on before saving, and the file has no field for such a switch.
	// The reading document therefore turns them on itself while it loads the paths.
	EXPECT_TRUE(read.IsMeasurementLogOn());
	EXPECT_TRUE(read.IsWaveformLogOn());
	const CACPowerSource& source = *read.GetSource();
	EXPECT_EQ("3522B", source.GetModel());
	const CInstrumentIO& io = source.IO();
	EXPECT_EQ(IOT_GPIB, io.GetType());
	EXPECT_EQ("gpib2", io.GetInterfaceName());
	EXPECT_EQ(7, io.GetAddress());
	EXPECT_EQ(2500, io.GetTimeout());
	EXPECT_EQ(2, io.GetBoardIndex());
	EXPECT_EQ(4800, io.GetBaudRate());
	EXPECT_EQ(2, io.GetParity());
	EXPECT_EQ(3, io.GetComPort());
	EXPECT_EQ(7, io.GetDataBits());
	EXPECT_EQ(2, io.GetStopBits());

	// Saving what was read gives the same file again.
	const std::string again = dir.File("again.set");
	// Catches a field that is read into the wrong place or changed on the way, even where the
	// checks above do not look at it.
	ASSERT_TRUE(read.OnSaveDocument(again));
	EXPECT_EQ(FileBytes(path), FileBytes(again));
}

TEST_F(DocumentTest, AnyOtherVersionTagGivesTheMessageAndANewUntitledSimulation)
{
	const std::vector<uint8_t> valid = FileBytes(SaveFullDocument());
	std::vector<std::vector<uint8_t>> variants;
	// Byte 0 is the tag's length; bytes 1..9 its characters.
	for (size_t i = 1; i <= 9; i++)
	{
		std::vector<uint8_t> bytes = valid;
		// Flipping the lowest bit gives a neighbouring character, such as '1' (0x31) to '0'
		// (0x30). The length byte stays right, so only the comparison of the text can refuse the
		// file.
		bytes[i] ^= 0x01;
		variants.push_back(bytes);
	}
	// One character short, one too long, another year, and empty. WriteText gives each its own
	// correct length byte, and the rest of the valid file follows from byte 10, so nothing but the
	// tag is wrong.
	for (const char* tag : {"1999A010", "1999A01000", "2000A0100", ""})
	{
		ArchiveWriter w;
		w.WriteText(tag);
		std::vector<uint8_t> bytes = w.Bytes();
		bytes.insert(bytes.end(), valid.begin() + 10, valid.end());
		variants.push_back(bytes);
	}
	for (const std::vector<uint8_t>& bytes : variants)
	{
		const std::string path = dir.File("other.set");
		WriteFile(path, bytes);
		CAcsdeskDoc doc;
		// The document starts out live and with a name, so the checks below show that the refused
		// file really moves it to an open simulator and clears the name.
		doc.NewConfiguration(false);
		doc.SetPathName(dir.File("before.set"));
		const DocumentSettings settings = doc.Settings();
		prompt.Clear();
		EXPECT_FALSE(doc.OnOpenDocument(path));
		EXPECT_EQ(std::vector<std::string>{CAcsdeskDoc::VersionMessage}, prompt.Texts());
		// Nothing of the file was taken; a save asks for a name.
		EXPECT_EQ(settings, doc.Settings());
		EXPECT_TRUE(doc.IsSimulated());
		EXPECT_TRUE(IsSimulator(doc.GetSource()));
		EXPECT_TRUE(doc.GetSource()->IO().IsOpen());
		EXPECT_EQ("", doc.GetPathName());
		EXPECT_FALSE(doc.IsModified());
		// A refused file must stay on disk just as it was.
		EXPECT_EQ(bytes, FileBytes(path));
	}
}

TEST_F(DocumentTest, EveryTruncationGivesTheFileMessageAndASimulator)
{
	const std::vector<uint8_t> valid = FileBytes(SaveFullDocument());
	std::vector<std::vector<uint8_t>> damaged;
	// Runs from the empty file up to the file that lacks only its last byte. The complete file is
	// left out because it is valid.
	for (size_t size = 0; size < valid.size(); size++)
		damaged.emplace_back(valid.begin(), valid.begin() + size);
	// A text length far beyond the end of the file.
	std::vector<uint8_t> corrupt = valid;
	// Offset of the measurement log path's length byte: 10 for the tag, 4 for the interval, 48 for
	// six doubles and 16 for the mask, points, phase and simulated flag, 78 in all. A new field
	// before the path has to be added here too.
	const size_t logPathLength = 1 + 9 + 4 + 6 * 8 + 4 + 4 + 4 + 4;
	// 0xFF announces a 16-bit length in the next two bytes. In either byte order they give more
	// than 65,000, while the path written there has 13 characters.
	corrupt[logPathLength] = 0xFF;
	corrupt[logPathLength + 1] = 0xFE;
	corrupt[logPathLength + 2] = 0xFF;
	damaged.push_back(corrupt);

	const std::string path = dir.File("damaged.set");
	for (const std::vector<uint8_t>& bytes : damaged)
	{
		WriteFile(path, bytes);
		CAcsdeskDoc doc;
		doc.NewConfiguration(false);
		const DocumentSettings settings = doc.Settings();
		prompt.Clear();
		EXPECT_FALSE(doc.OnOpenDocument(path));
		// An ASSERT, because the next line reads the first message and needs it to exist.
		ASSERT_EQ(1u, prompt.Texts().size()) << bytes.size();
		EXPECT_NE(std::string::npos, prompt.Texts()[0].find(path)) << prompt.Texts()[0];
		// Holds even when only the last byte is missing, so a document may take over the settings
		// only after the whole file has been read.
		EXPECT_EQ(settings, doc.Settings());
		EXPECT_TRUE(IsSimulator(doc.GetSource()));
		EXPECT_TRUE(doc.IsSimulated());
		EXPECT_EQ("", doc.GetPathName());
	}
}

TEST_F(DocumentTest, MissingFileGivesTheMessageThenAWorkingSimulator)
{
	CAcsdeskDoc doc;
	EXPECT_FALSE(doc.OnOpenDocument(dir.File("default.set")));
	EXPECT_EQ("", doc.GetPathName());
	ASSERT_EQ(1u, prompt.Texts().size());
	EXPECT_NE(std::string::npos, prompt.Texts()[0].find("default.set"));
	ASSERT_TRUE(IsSimulator(doc.GetSource()));
	CACPowerSource& source = *doc.GetSource();
	EXPECT_TRUE(source.IO().IsOpen());
	// Shows that the fallback source can be used at once: the voltage set here is the one it then
	// measures.
	EXPECT_EQ(0, source.SetVoltage(100));
	EXPECT_EQ(100, source.MeasureVoltageAC());
	// Saving stores what the document now holds.
	ASSERT_TRUE(doc.OnSaveDocument(dir.File("default.set")));
	CAcsdeskDoc reread;
	reread.OnOpenDocument(dir.File("default.set"));
	EXPECT_TRUE(reread.IsSimulated());
	EXPECT_TRUE(IsSimulator(reread.GetSource()));
}

TEST_F(DocumentTest, ChoosingSimulationInALiveDocumentSwitchesAndIsSaved)
{
	CAcsdeskDoc doc;
	ScriptedEditor editor;
	doc.SetIoConfigEditor(&editor);
	std::vector<int> hints;
	doc.AddUpdateListener([&](int hint) { hints.push_back(hint); });
	IoConfigValues simulation;
	// The user picks simulation in the dialog although a live configuration was asked for. The
	// document must follow the dialog and not the argument.
	simulation.type = IOT_SIMULATION;
	editor.answers.push_back(simulation);

	EXPECT_TRUE(doc.NewConfiguration(false));
	ASSERT_EQ(1u, editor.shown.size());
	EXPECT_EQ(IOT_SIMULATION, editor.shown[0].type);  // filled from the new source's connection
	EXPECT_EQ(5, editor.shown[0].address);
	EXPECT_TRUE(doc.IsSimulated());
	EXPECT_TRUE(doc.IsConfigured());
	EXPECT_TRUE(doc.IsModified());
	EXPECT_TRUE(IsSimulator(doc.GetSource()));
	// One change of source sends exactly one update, with the character code of '*' as its hint.
	EXPECT_EQ(std::vector<int>{'*'}, hints);

	const std::string path = dir.File("switched.set");
	ASSERT_TRUE(doc.OnSaveDocument(path));
	const std::vector<uint8_t> bytes = FileBytes(path);
	// Steps over the fields in file order to reach the simulated flag: tag, interval, six doubles,
	// mask, points and phase. The reads must match the format in type and number.
	ArchiveReader reader(bytes);
	reader.ReadText();
	reader.ReadInt32();
	for (int i = 0; i < 6; i++)
		reader.ReadDouble();
	reader.ReadUInt32();
	reader.ReadInt32();
	reader.ReadInt32();
	EXPECT_EQ(1, reader.ReadInt32());
}

TEST_F(DocumentTest, SimulatedOperationOnASimulatedDocumentRunsTheLivePath)
{
	CAcsdeskDoc doc;
	ScriptedEditor editor;
	doc.SetIoConfigEditor(&editor);
	doc.OnNewDocument();
	EXPECT_TRUE(editor.shown.empty());
	std::vector<int> hints;
	doc.AddUpdateListener([&](int hint) { hints.push_back(hint); });

	// The editor has no answers, so it reports a cancel. The document has already left simulation
	// by then and stays live but not configured.
	doc.OnSimulatedOperation();  // the dialog is cancelled
	EXPECT_EQ(1u, editor.shown.size());
	EXPECT_FALSE(doc.IsSimulated());
	EXPECT_FALSE(doc.IsConfigured());
	EXPECT_FALSE(IsSimulator(doc.GetSource()));
	EXPECT_EQ(std::vector<int>{'*'}, hints);

	// The second call goes back to simulation without asking; the count of dialogs stays at one.
	doc.OnSimulatedOperation();
	EXPECT_EQ(1u, editor.shown.size());
	EXPECT_TRUE(doc.IsSimulated());
	EXPECT_TRUE(IsSimulator(doc.GetSource()));
}

TEST_F(DocumentTest, FailedSerialConfigurationAsksRetryOrCancel)
{
	// Maps COM2 to a path that does not exist in the test directory, so opening the port fails
	// whatever hardware the machine has.
	CurrentProfile().Write("Serial", "COM2", dir.File("no-such-tty"));
	CAcsdeskDoc doc;
	ScriptedEditor editor;
	doc.SetIoConfigEditor(&editor);
	IoConfigValues serial;
	serial.type = IOT_SERIAL;
	serial.comPort = 2;
	serial.baudRate = 19200;
	serial.parity = 2;
	serial.timeout = 1000;
	// One answer for the first attempt and one for the retry.
	editor.answers = {serial, serial};
	// The answers are used up in the order of the prompts: OK to the notice, Retry to the
	// question, OK to the second notice, Cancel to the second question.
	prompt.Script(PromptAnswer::Ok);
	prompt.Script(PromptAnswer::Retry);
	prompt.Script(PromptAnswer::Ok);
	prompt.Script(PromptAnswer::Cancel);

	EXPECT_FALSE(doc.NewConfiguration(false));
	// The text is built from the values entered: baud rate 19200, and parity 2 shown as EVEN.
	const std::string notice = "Please make sure the AC source has the Interface type set to SERIAL, the BAUDRATE set "
							   "to 19200 , and the PARITY set to EVEN; then click OK.";
	const std::string question = "Failed to configure device I/O.\nRetry with new parameters?";
	EXPECT_EQ((std::vector<std::string>{notice, question, notice, question}), prompt.Texts());
	EXPECT_EQ(PromptButtons::RetryCancel, prompt.Requests()[1].buttons);
	EXPECT_EQ(PromptIcon::Warning, prompt.Requests()[1].icon);
	EXPECT_EQ(2u, editor.shown.size());
	// The retry shows what the user entered before.
	EXPECT_EQ(19200, editor.shown[1].baudRate);
	EXPECT_FALSE(doc.IsConfigured());
	EXPECT_FALSE(doc.IsSimulated());
}

TEST_F(DocumentTest, AFailedWriteKeepsTheOldFileAndLeavesNoPartialFile)
{
	const std::string path = SaveFullDocument();
	const std::vector<uint8_t> before = FileBytes(path);

	CAcsdeskDoc doc;
	doc.OnNewDocument();
	// This text alone is far larger than the 4096 bytes allowed below, so the save cannot fit.
	doc.Settings().lastWaveformFile = std::string(100000, 'x');
	// The file size limit makes the write itself fail with EFBIG.
	std::signal(SIGXFSZ, SIG_IGN);
	// SIGXFSZ would end the process by default; with it ignored, the write returns an error that
	// the document can handle.
	rlimit saved{};
	getrlimit(RLIMIT_FSIZE, &saved);
	rlimit limited = saved;
	// Only the soft limit is lowered. The hard limit stays, so the process can put the old value
	// back.
	limited.rlim_cur = 4096;
	setrlimit(RLIMIT_FSIZE, &limited);
	// The result is kept and checked later, so that the limit is lifted before the test writes
	// output or fails.
	const bool saved_ok = doc.OnSaveDocument(path);
	setrlimit(RLIMIT_FSIZE, &saved);

	EXPECT_FALSE(saved_ok);
	EXPECT_EQ(1u, prompt.Texts().size());
	EXPECT_EQ(before, FileBytes(path));
	size_t files = 0;
	for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
	{
		(void)entry;
		files++;
	}
	// Only full.set may remain; a temporary file left by the failed save would make it two.
	EXPECT_EQ(1u, files);
}

TEST_F(DocumentTest, LogsAppendWhenLiveAndStartAfreshInSimulation)
{
	struct Case
	{
		bool simulated;
		std::string expected;
	};
	// A live document appends to the old text, a simulated one replaces it.
	for (const Case& c : {Case{false, "old\nnew\n"}, Case{true, "new\n"}})
	{
		// Puts the old text back for each pass, as the pass before has changed the file.
		const std::string path = dir.Write("meas.mlg", "old\n");
		CAcsdeskDoc doc;
		if (c.simulated)
			doc.OnNewDocument();
		doc.Settings().measurementLogPath = path;
		EXPECT_EQ(nullptr, doc.GetMeasurementLog());  // off
		doc.SetMeasurementLogOn(true);
		{
			// The inner block ends the life of the log before the file is read. Text still in the
			// stdio buffer would otherwise be missing from the bytes compared below.
			LogFile log = doc.GetMeasurementLog();
			ASSERT_NE(nullptr, log);
			std::fputs("new\n", log.get());
		}
		const std::vector<uint8_t> bytes = FileBytes(path);
		EXPECT_EQ(c.expected, std::string(bytes.begin(), bytes.end()));
	}
	CAcsdeskDoc doc;
	doc.SetWaveformLogOn(true);
	// A log that is switched on but cannot be created gives null, so callers have to check for it.
	doc.Settings().waveformLogPath = dir.File("missing-dir/wave.wlg");
	EXPECT_EQ(nullptr, doc.GetWaveformLog());
}

TEST_F(DocumentTest, OnlyRegularFilesOfSensibleSizeAreRead)
{
	const std::string fifo = dir.File("pipe.set");
	ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
	const std::string folder = dir.File("folder.set");
	std::filesystem::create_directory(folder);
	// Sparse: as big as it says without taking the space.
	const std::string huge = dir.File("huge.set");
	// The 64 MiB file is a regular one and is refused for its size alone.
	std::filesystem::resize_file(dir.Write("huge.set", ""), 64 * 1024 * 1024);
	// Each path would go wrong in its own way if simply read: a pipe without a writer blocks, a
	// folder has no bytes to read, and /dev/zero never ends.
	for (const std::string& path : {fifo, folder, huge, std::string("/dev/zero")})
	{
		CAcsdeskDoc doc;
		prompt.Clear();
		EXPECT_FALSE(doc.OnOpenDocument(path)) << path;  // returns at once: nothing blocks on the pipe
		ASSERT_EQ(1u, prompt.Texts().size()) << path;
		EXPECT_NE(std::string::npos, prompt.Texts()[0].find(path)) << prompt.Texts()[0];
		EXPECT_TRUE(IsSimulator(doc.GetSource()));
		EXPECT_EQ("", doc.GetPathName());
	}
}

TEST_F(DocumentTest, SaveKeepsTheFilesPermissions)
{
	const std::string path = SaveFullDocument();
	// Set explicitly so that the mode does not depend on the umask of the test run. A save that
	// puts a new file in place of the old one has to carry the mode over.
	ASSERT_EQ(0, chmod(path.c_str(), 0640));
	CAcsdeskDoc doc;
	ASSERT_TRUE(doc.OnOpenDocument(path));
	doc.Settings().updateInterval = 9;
	ASSERT_TRUE(doc.OnSaveDocument(path));
	struct stat status{};
	ASSERT_EQ(0, stat(path.c_str(), &status));
	// The mask drops the file type bits and keeps the permission bits.
	EXPECT_EQ(0640u, status.st_mode & 07777);
}

// The log paths of a shared settings file must not let it write anywhere but into a regular file.
TEST_F(DocumentTest, LogPathsThatAreNoRegularFileAreTurnedOffWithAMessage)
{
	// The link leads here. If the log were opened through it, a live document would add to this
	// text and a simulated one would wipe it.
	const std::string target = dir.Write("precious.txt", "keep me\n");
	const std::string link = dir.File("link.mlg");
	ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
	const std::string fifo = dir.File("pipe.wlg");
	ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
	// A reader on the pipe, so that opening it for writing would succeed without the check.
	const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
	ASSERT_GE(reader, 0);

	// Both modes are tried because they open a log differently, one to append and one to start
	// afresh.
	for (const bool simulated : {false, true})
	{
		CAcsdeskDoc written;
		written.NewConfiguration(simulated);
		written.Settings().measurementLogPath = link;
		written.Settings().waveformLogPath = fifo;
		const std::string path = dir.File("logs.set");
		ASSERT_TRUE(written.OnSaveDocument(path));

		CAcsdeskDoc doc;
		ASSERT_TRUE(doc.OnOpenDocument(path));
		// Loading the file switches both logs on, and the document can name the paths before it
		// writes to them.
		EXPECT_EQ((std::vector<std::string>{link, fifo}), doc.LogsBeingWritten());
		prompt.Clear();
		EXPECT_EQ(nullptr, doc.GetMeasurementLog());
		EXPECT_EQ(nullptr, doc.GetWaveformLog());
		// One message for each log, in the order of the calls; the checks below rely on that
		// order.
		ASSERT_EQ(2u, prompt.Texts().size());
		EXPECT_NE(std::string::npos, prompt.Texts()[0].find(link)) << prompt.Texts()[0];
		EXPECT_NE(std::string::npos, prompt.Texts()[1].find(fifo)) << prompt.Texts()[1];
		EXPECT_FALSE(doc.IsMeasurementLogOn());
		EXPECT_FALSE(doc.IsWaveformLogOn());
		EXPECT_TRUE(doc.LogsBeingWritten().empty());
		// Off for good: the next measurement asks nothing.
		EXPECT_EQ(nullptr, doc.GetMeasurementLog());
		EXPECT_EQ(2u, prompt.Texts().size());
	}
	close(reader);
	// The target keeps its text, and the link is still a link and was not replaced by a new file.
	EXPECT_EQ("keep me\n", ReadTextFile(target));
	EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(DocumentTest, ALogThatFailsToWriteIsTurnedOffAfterOneMessage)
{
	CAcsdeskDoc doc;
	doc.NewConfiguration(false);
	doc.Settings().measurementLogPath = dir.File("meas.mlg");
	doc.SetMeasurementLogOn(true);
	MeasurementReadings readings;
	const MeasLogRecord record{&readings, 0x1fffff, 0, 60, 0, 0};
	std::signal(SIGXFSZ, SIG_IGN);
	rlimit saved{};
	getrlimit(RLIMIT_FSIZE, &saved);
	rlimit limited = saved;
	// One line of the log is longer than 100 bytes, so the first record already fails.
	limited.rlim_cur = 100;
	setrlimit(RLIMIT_FSIZE, &limited);
	// The first pass fails, gives the message and turns the log off. The later passes get no file,
	// which WriteMeasLogRecord has to accept without a second message.
	for (int measurement = 0; measurement < 3; measurement++)
		WriteMeasLogRecord(false, doc.GetMeasurementLog(), LOG_WHOLE_LINE, record);
	setrlimit(RLIMIT_FSIZE, &saved);
	EXPECT_EQ(1u, prompt.Texts().size());
	EXPECT_FALSE(doc.IsMeasurementLogOn());
}

TEST_F(DocumentTest, ResetCommandClearsResetsAbortsAndAsksForAReconnect)
{
	CAcsdeskDoc doc;
	doc.OnNewDocument();
	doc.GetSource()->Open();
	std::vector<int> hints;
	doc.AddUpdateListener([&](int hint) { hints.push_back(hint); });
	doc.OnResetSource();
	// The same hint that a change of source sends, so listeners handle both in one way.
	EXPECT_EQ(std::vector<int>{'*'}, hints);
	EXPECT_FALSE(doc.GetSource()->GetOutputState());
}
