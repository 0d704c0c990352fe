#include "BinaryArchive.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace acs {

namespace {

template <typename T> void PutLittleEndian(std::vector<uint8_t>& out, T value)
{
	for (size_t i = 0; i < sizeof(T); i++)
		out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

template <typename T> T GetLittleEndian(const uint8_t* p)
{
	T value = 0;
	for (size_t i = 0; i < sizeof(T); i++)
		value |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
	return value;
}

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
	if (count)
		std::memcpy(data, p, count);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
	FILE* f = std::fopen(path.c_str(), "rb");
	if (!f)
		ThrowSystemError("Cannot open", path);
	std::vector<uint8_t> bytes;
	uint8_t chunk[65536];
	size_t n;
	while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
		bytes.insert(bytes.end(), chunk, chunk + n);
	const bool failed = std::ferror(f);
	std::fclose(f);
	if (failed)
		ThrowSystemError("Cannot read", path);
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
		temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
		fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
	} while (fd < 0 && errno == EEXIST);
	if (fd < 0)
		ThrowSystemError("Cannot create", path);
	size_t done = 0;
	while (done < bytes.size())
	{
		ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
		{
			const int saved = errno ? errno : ENOSPC;
			::close(fd);
			::unlink(temp.c_str());
			errno = saved;
			ThrowSystemError("Cannot write", path);
		}
		done += static_cast<size_t>(n);
	}
	const bool synced = ::fsync(fd) == 0;
	int saved = errno;
	const bool closed = ::close(fd) == 0;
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
}

} // namespace acs
