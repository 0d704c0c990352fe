// The binary encoding shared by the ".set", ".tls", ".wfm" and ".mpf" files: little-endian integers,
// IEEE-754 doubles and length-prefixed texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace acs {

// A stream that ends early or holds an impossible length. File readers turn it into their own message.
class ArchiveFormatError : public std::runtime_error
{
public:
	using std::runtime_error::runtime_error;
};

// A file that ReadFileBytes refuses to read: not a regular file, or larger than MaxFileBytes. Readers
// add its text to their own message, since theirs does not say why.
class FileRefusedError : public std::runtime_error
{
public:
	using std::runtime_error::runtime_error;
};

class ArchiveWriter
{
public:
	void WriteInt32(int32_t value);
	void WriteUInt16(uint16_t value);
	void WriteUInt32(uint32_t value);
	void WriteDouble(double value);
	// One length byte up to 254, else 0xFF and a uint16 up to 0xFFFD, else 0xFF 0xFFFF and a uint32.
	void WriteText(std::string_view text);
	void WriteBytes(const void* data, size_t count);

	const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
	std::vector<uint8_t> m_bytes;
};

// Reads from a buffer it does not own; every read checks what remains first.
class ArchiveReader
{
public:
	ArchiveReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
	explicit ArchiveReader(const std::vector<uint8_t>& bytes) : ArchiveReader(bytes.data(), bytes.size()) {}

	int32_t ReadInt32();
	uint16_t ReadUInt16();
	uint32_t ReadUInt32();
	double ReadDouble();
	std::string ReadText();
	void ReadBytes(void* data, size_t count);

	size_t Position() const { return m_pos; }
	size_t Remaining() const { return m_size - m_pos; }
	bool AtEnd() const { return m_pos == m_size; }

private:
	const uint8_t* Take(size_t count);

	const uint8_t* m_data;
	size_t m_size;
	size_t m_pos = 0;
};

// Whole-file helpers. Reading takes regular files of at most MaxFileBytes only (files come from other
// benches; a pipe, a device or a huge file is refused before anything is read). Saving writes a
// temporary file beside the target and renames it over the target, so that a failed write never leaves
// a half-written file behind; the target keeps its permissions and the folder is synced. Both throw
// std::runtime_error with a text for the user on failure.
inline constexpr long long MaxFileBytes = 16LL * 1024 * 1024;
std::vector<uint8_t> ReadFileBytes(const std::string& path);
void SaveFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace acs
