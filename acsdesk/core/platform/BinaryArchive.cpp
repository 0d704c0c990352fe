/*
 * Encodes integers, doubles and texts into a growing byte vector, decodes them again, and moves
 * whole byte vectors to and from disk. Multi-byte values pass through two little-endian templates,
 * so the bytes don't depend on the host. The stream carries no type tags: a reader must ask for
 * values in the order they were written. Typed reads advance one shared position through Take,
 * which checks the bounds. File failures surface as exceptions once the descriptor is closed.
 */
#include "BinaryArchive.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace acs {

namespace {

// T must be unsigned so that the shifts are plain bit moves: the uint16 0x1234 is stored as 34 12.
template <typename T> void PutLittleEndian(std::vector<uint8_t>& out, T value)
{
	for (size_t i = 0; i < sizeof(T); i++)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

template <typename T> T GetLittleEndian(const uint8_t* p)
{
	T value = 0;
	// The inner cast widens the byte before the shift; as a plain int it could not be shifted by
	// the 32 to 56 bits a uint64 needs.
	for (size_t i = 0; i < sizeof(T); i++)
		value |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
	return value;
}

// Reads errno, so callers that clean up first must put the original value back before calling.
[[noreturn]] void ThrowSystemError(const std::string& what, const std::string& path)
{
	throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

} // namespace

void ArchiveWriter::WriteInt32(int32_t value) { PutLittleEndian(m_bytes, static_cast<uint32_t>(value)); }
void ArchiveWriter::WriteUInt16(uint16_t value) { PutLittleEndian(m_bytes, value); }
void ArchiveWriter::WriteUInt32(uint32_t value) { PutLittleEndian(m_bytes, value); }

void ArchiveWriter::WriteDouble(double value)
{
	uint64_t bits;
	// Copies the bit pattern, so every double, NaN included, comes back bit for bit.
	std::memcpy(&bits, &value, sizeof bits);
	PutLittleEndian(m_bytes, bits);
}

void ArchiveWriter::WriteText(std::string_view text)
{
	const size_t n = text.size();
	if (n < 0xFF)
		m_bytes.push_back(static_cast<uint8_t>(n));
	else
	{
		m_bytes.push_back(0xFF);
		// 0xFFFE itself already takes the long form. A text of 300 bytes starts FF 2C 01, one of
		// 65534 starts FF FF FF FE FF 00 00.
		if (n < 0xFFFE)
			WriteUInt16(static_cast<uint16_t>(n));
		else
		{
			WriteUInt16(0xFFFF);
			WriteUInt32(static_cast<uint32_t>(n));
		}
	}
	WriteBytes(text.data(), n);
}

void ArchiveWriter::WriteBytes(const void* data, size_t count)
{
	auto p = static_cast<const uint8_t*>(data);
	m_bytes.insert(m_bytes.end(), p, p + count);
}

const uint8_t* ArchiveReader::Take(size_t count)
{
	// Comparing with what remains, rather than adding count to the position, cannot overflow. On
	// failure the position stays put; on success the pointer is valid only as long as the caller's
	// buffer.
	if (count > Remaining())
		throw ArchiveFormatError("unexpected end of file");
	const uint8_t* p = m_data + m_pos;
	m_pos += count;
	return p;
}

int32_t ArchiveReader::ReadInt32() { return static_cast<int32_t>(GetLittleEndian<uint32_t>(Take(4))); }
uint16_t ArchiveReader::ReadUInt16() { return GetLittleEndian<uint16_t>(Take(2)); }
uint32_t ArchiveReader::ReadUInt32() { return GetLittleEndian<uint32_t>(Take(4)); }

double ArchiveReader::ReadDouble()
{
	uint64_t bits = GetLittleEndian<uint64_t>(Take(8));
	double value;
	std::memcpy(&value, &bits, sizeof value);
	return value;
}

std::string ArchiveReader::ReadText()
{
	size_t n = *Take(1);
	if (n == 0xFF)
	{
		n = ReadUInt16();
		if (n == 0xFFFF)
			n = ReadUInt32();
	}
	// Checked before allocating, so a corrupt length cannot ask for gigabytes.
	const uint8_t* p = Take(n);
	return std::string(reinterpret_cast<const char*>(p), n);
}

void ArchiveReader::ReadBytes(void* data, size_t count)
{
	const uint8_t* p = Take(count);
	// memcpy must not be given a null pointer even for zero bytes, and an empty buffer may have
	// one.
	if (count)
		std::memcpy(data, p, count);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
	// Non-blocking, so that a pipe or a device named as a file cannot hang the program before it is refused.
	const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		ThrowSystemError("Cannot open", path);
	struct stat status{};
	// Asks the open descriptor rather than the path, so the checks apply to the very file that is
	// read below.
	if (::fstat(fd, &status) != 0)
	{
		// close may overwrite errno, which the message still needs.
		const int saved = errno;
		::close(fd);
		errno = saved;
		ThrowSystemError("Cannot open", path);
	}
	if (!S_ISREG(status.st_mode))
	{
		::close(fd);
		throw FileRefusedError("Cannot open " + path + ": it is not a regular file.");
	}
	if (status.st_size > MaxFileBytes)
	{
		::close(fd);
		throw FileRefusedError("Cannot open " + path + ": at " + std::to_string(status.st_size / (1024 * 1024)) +
			" MB it is far larger than any file of this program.");
	}
	std::vector<uint8_t> bytes;
	// The size is only a reservation; the loop reads until read returns 0.
	bytes.reserve(static_cast<size_t>(status.st_size));
	uint8_t chunk[65536];
	for (;;)
	{
		const ssize_t n = ::read(fd, chunk, sizeof chunk);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
		{
			const int saved = errno;
			::close(fd);
			errno = saved;
			ThrowSystemError("Cannot read", path);
		}
		if (n == 0)
			break;
		// The file may grow while it is read.
		if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(MaxFileBytes))
		{
			::close(fd);
			throw FileRefusedError("Cannot open " + path + ": it is far larger than any file of this program.");
		}
		bytes.insert(bytes.end(), chunk, chunk + n);
	}
	::close(fd);
	return bytes;
}

void SaveFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
	// Created with the usual mode so that the umask applies, unlike mkstemp's private files.
	static std::atomic<unsigned> counter{0};
	std::string temp;
	int fd;
	do
	{
		// Process id and counter keep concurrent saves apart. If a leftover file has the name,
		// O_EXCL fails with EEXIST and the loop tries the next number.
		temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
		fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
	} while (fd < 0 && errno == EEXIST);
	if (fd < 0)
		ThrowSystemError("Cannot create", path);
	// A file that exists keeps its permissions.
	struct stat existing{};
	if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
		::fchmod(fd, existing.st_mode & 07777);
	size_t done = 0;
	while (done < bytes.size())
	{
		// write may accept only part of the data, so each pass continues at done.
		ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
		{
			// A write that returns 0 sets no error code, so a zero errno is reported as a full
			// disk.
			const int saved = errno ? errno : ENOSPC;
			::close(fd);
			::unlink(temp.c_str());
			errno = saved;
			ThrowSystemError("Cannot write", path);
		}
		done += static_cast<size_t>(n);
	}
	// The data must be on disk before the rename; otherwise a crash could leave the target's name
	// on incomplete contents.
	const bool synced = ::fsync(fd) == 0;
	int saved = errno;
	const bool closed = ::close(fd) == 0;
	// The first failure is the one reported: close's errno counts only if fsync succeeded.
	if (synced && !closed)
		saved = errno;
	if (!synced || !closed)
	{
		::unlink(temp.c_str());
		errno = saved;
		ThrowSystemError("Cannot write", path);
	}
	if (std::rename(temp.c_str(), path.c_str()) != 0)
	{
		const int saved = errno;
		::unlink(temp.c_str());
		errno = saved;
		ThrowSystemError("Cannot replace", path);
	}
	// The rename itself reaches the disk only with its folder.
	const std::string folder = std::filesystem::path(path).parent_path().string();
	// A bare file name has an empty parent, meaning the current folder. Failures from here on are
	// ignored, as the new file is already in place.
	const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (dir >= 0)
	{
		::fsync(dir);
		::close(dir);
	}
}

} // namespace acs
