/*
 * Checks the byte format of the archive and the file functions beneath it. Values written by an
 * ArchiveWriter are compared with literal bytes and read back in the same order by an
 * ArchiveReader, which must end exactly at the last byte. Damaged or shortened input has to raise
 * ArchiveFormatError. The file tests use temporary folders to show that saving replaces a file
 * completely or leaves it untouched, and that reading refuses anything but regular files up to a
 * maximum size.
 */
#include "platform/BinaryArchive.h"
#include "TempDir.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using acs::ArchiveFormatError;
using acs::ArchiveReader;
using acs::ArchiveWriter;

TEST(BinaryArchive, NumbersAreLittleEndian)
{
	ArchiveWriter w;
	w.WriteInt32(-2);
	w.WriteUInt16(0x1234);
	w.WriteUInt32(0x80000001u);
	w.WriteDouble(1.0);
	// The first four bytes are -2 in two's complement, low byte first. The last eight are 1.0 as
	// an IEEE double, 0x3FF0000000000000, also starting with the low byte.
	const std::vector<uint8_t> expected{0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x01, 0x00, 0x00, 0x80,
	                                    0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
	EXPECT_EQ(expected, w.Bytes());

	ArchiveReader r(w.Bytes());
	EXPECT_EQ(-2, r.ReadInt32());
	EXPECT_EQ(0x1234, r.ReadUInt16());
	EXPECT_EQ(0x80000001u, r.ReadUInt32());
	EXPECT_EQ(1.0, r.ReadDouble());
	EXPECT_TRUE(r.AtEnd());
}

TEST(BinaryArchive, TextLengthPrefixes)
{
	struct Case
	{
		size_t length;
		std::vector<uint8_t> prefix;
	};
	// Lengths up to 254 take one byte. From 255 on, 0xFF announces a 16-bit length: 300 is 0x012C,
	// stored as FF 2C 01. From 0xFFFE on, a further FF FF announces a 32-bit length.
	const Case cases[] = {
		{0, {0x00}},
		{254, {0xFE}},
		{255, {0xFF, 0xFF, 0x00}},
		{300, {0xFF, 0x2C, 0x01}},
		{0xFFFD, {0xFF, 0xFD, 0xFF}},
		{0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
		{0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
	};
	for (const Case& c : cases)
	{
		std::string text(c.length, 'x');
		for (size_t i = 0; i < c.length; i++)
			text[i] = static_cast<char>('a' + i % 26);
		ArchiveWriter w;
		w.WriteText(text);
		// The size is asserted first because the comparison below reads as many bytes as the
		// prefix has.
		ASSERT_EQ(c.prefix.size() + c.length, w.Bytes().size()) << c.length;
		EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), w.Bytes().begin())) << c.length;
		ArchiveReader r(w.Bytes());
		EXPECT_EQ(text, r.ReadText()) << c.length;
		EXPECT_TRUE(r.AtEnd());
	}
}

// The writer switches to the 32-bit form at this length, but the reader must also take 0xFFFE in
// the 16-bit form as an ordinary length. Only 0xFFFF leads on to the longer form.
TEST(BinaryArchive, ReaderAcceptsA16BitLengthOfFFFE)
{
	std::vector<uint8_t> bytes{0xFF, 0xFE, 0xFF};
	bytes.insert(bytes.end(), 0xFFFE, 'q');
	ArchiveReader r(bytes);
	EXPECT_EQ(std::string(0xFFFE, 'q'), r.ReadText());
}

TEST(BinaryArchive, EveryTruncationIsAFormatError)
{
	ArchiveWriter w;
	w.WriteInt32(7);
	w.WriteText("short");
	// The three texts need prefixes of one, three and seven bytes, so cuts fall inside each form.
	w.WriteText(std::string(300, 'y'));
	w.WriteText(std::string(0x10000, 'z'));
	w.WriteDouble(3.5);
	w.WriteUInt16(9);
	const auto& full = w.Bytes();
	// Cuts are tried at each byte near both ends, where the prefixes and numbers lie, and in steps
	// of 997 through the long text. The full length is left out because it would read without
	// error.
	for (size_t cut = 0; cut < full.size(); cut += (cut < 400 || full.size() - cut < 400) ? 1 : 997)
	{
		std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<long>(cut));
		ArchiveReader r(part);
		EXPECT_THROW(
			{
				r.ReadInt32();
				r.ReadText();
				r.ReadText();
				r.ReadText();
				r.ReadDouble();
				r.ReadUInt16();
			},
			ArchiveFormatError)
			<< "cut at " << cut;
	}
}

TEST(BinaryArchive, HugeLengthIsRejectedWithoutAllocating)
{
	// The prefix claims 0xFFFFFFF0 characters, but a single one follows. The length has to be
	// compared with the remaining bytes before memory is reserved.
	const std::vector<uint8_t> bytes{0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a'};
	ArchiveReader r(bytes);
	EXPECT_THROW(r.ReadText(), ArchiveFormatError);
}

TEST(BinaryArchive, FilesAreReplacedWhole)
{
	TempDir dir;
	const std::string path = dir.File("doc.set");
	acs::SaveFileAtomically(path, {1, 2, 3});
	// The second content is shorter, so a byte left over from the first would show up in the
	// comparison.
	acs::SaveFileAtomically(path, {4, 5});
	EXPECT_EQ((std::vector<uint8_t>{4, 5}), acs::ReadFileBytes(path));
	struct stat st;
	ASSERT_EQ(0, stat(path.c_str(), &st));
	EXPECT_NE(0u, st.st_mode & S_IRGRP) << "saved files keep the usual permissions";

	// A folder that cannot be written: the old file stays and no temporary is left behind.
	chmod(dir.Path().c_str(), 0555);
	// Root may write regardless of the folder's mode, so the refusal can be expected only from
	// other users.
	if (geteuid() != 0)
	{
		EXPECT_THROW(acs::SaveFileAtomically(path, {9}), std::runtime_error);
		EXPECT_EQ((std::vector<uint8_t>{4, 5}), acs::ReadFileBytes(path));
	}
	// Write permission is needed again to remove the folder's contents.
	chmod(dir.Path().c_str(), 0755);
	EXPECT_THROW(acs::ReadFileBytes(dir.File("missing")), std::runtime_error);
}

TEST(BinaryArchive, FailedWriteLeavesTheOldFileAndNoTemporary)
{
	TempDir dir;
	const std::string path = dir.File("keep.set");
	acs::SaveFileAtomically(path, {1});

	// A file-size limit makes the write fail even for root.
	signal(SIGXFSZ, SIG_IGN);
	rlimit old;
	getrlimit(RLIMIT_FSIZE, &old);
	rlimit small = old;
	// Just the soft limit is lowered. The hard limit stays, so the process may raise the soft one
	// again afterwards.
	small.rlim_cur = 1000;
	setrlimit(RLIMIT_FSIZE, &small);
	EXPECT_THROW(acs::SaveFileAtomically(path, std::vector<uint8_t>(5000, 7)), std::runtime_error);
	setrlimit(RLIMIT_FSIZE, &old);

	EXPECT_EQ((std::vector<uint8_t>{1}), acs::ReadFileBytes(path));
	size_t files = 0;
	for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
		files++;
	EXPECT_EQ(1u, files);
}

// Files come from other benches: whatever a path names, reading neither blocks nor takes unbounded memory.
TEST(BinaryArchive, OnlyRegularFilesOfSensibleSizeAreRead)
{
	TempDir dir;
	const std::string fifo = dir.File("pipe");
	// Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
	// open would hang the test.
	ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
	const std::string huge = dir.Write("huge", "");
	// The file gets its size without any data being written, one byte over the limit.
	std::filesystem::resize_file(huge, acs::MaxFileBytes + 1);
	const std::string link = dir.File("link");
	ASSERT_EQ(0, symlink(dir.Write("small", "abc").c_str(), link.c_str()));
	for (const std::string& path : {fifo, dir.Path(), huge, std::string("/dev/zero")})
	{
		try
		{
			acs::ReadFileBytes(path);
			ADD_FAILURE() << path;
		}
		catch (const acs::FileRefusedError& e)
		{
			EXPECT_NE(std::string::npos, std::string(e.what()).find(path)) << e.what();
		}
	}
	EXPECT_THROW(acs::ReadFileBytes(dir.File("missing")), std::runtime_error);
	// A link to a regular file is read like the file.
	EXPECT_EQ(std::vector<uint8_t>({'a', 'b', 'c'}), acs::ReadFileBytes(link));
	// The limit itself is still allowed: exactly MaxFileBytes must be read in full.
	std::filesystem::resize_file(huge, acs::MaxFileBytes);
	EXPECT_EQ(static_cast<size_t>(acs::MaxFileBytes), acs::ReadFileBytes(huge).size());
}
