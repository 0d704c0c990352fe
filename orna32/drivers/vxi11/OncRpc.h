// ONC RPC calls over TCP (RFC 5531 messages in record-marked fragments, XDR of RFC 4506), as much of
// them as a VXI-11 client needs: no authentication, one call at a time per connection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orna::vxi11 {

// The message types of RPC, and the record mark's flag of a record's last fragment.
constexpr uint32_t kCall = 0;
constexpr uint32_t kReply = 1;
constexpr uint32_t kLastFragment = 0x80000000u;

// XDR encoding of call arguments.
class XdrWriter
{
public:
	XdrWriter& U32(uint32_t value);
	XdrWriter& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
	XdrWriter& Opaque(std::string_view bytes);
	const std::string& Text() const { return m_text; }

private:
	std::string m_text;
};

// XDR decoding of results; a short or malformed text leaves Ok() false.
class XdrReader
{
public:
	explicit XdrReader(std::string_view data) : m_data(data) {}
	uint32_t U32();
	int32_t I32() { return static_cast<int32_t>(U32()); }
	std::string_view Opaque();
	bool Ok() const { return m_ok; }
	size_t Position() const { return m_pos; }

private:
	std::string_view m_data;
	size_t m_pos = 0;
	bool m_ok = true;
};

// One TCP connection to an RPC server. Results are orna32 error numbers: 15 when no reply comes by
// the deadline, 6 when the connection fails or closes, 17 when the server rejects the call.
class RpcConnection
{
public:
	RpcConnection() = default;
	~RpcConnection();
	RpcConnection(const RpcConnection&) = delete;
	RpcConnection& operator=(const RpcConnection&) = delete;

	// Deadlines are steady-clock milliseconds; -1 waits without limit.
	int Connect(const std::string& host, uint16_t port, int64_t deadline);
	bool Connected() const { return m_fd >= 0; }
	int Fd() const { return m_fd; }
	// Sends the call and waits for its reply; replies to earlier calls that timed out are skipped.
	int Call(uint32_t program, uint32_t version, uint32_t procedure, const std::string& arguments, std::string& results,
		int64_t deadline);
	void Close();

private:
	// Receives one whole record (all its fragments).
	int ReceiveRecord(std::string& record, int64_t deadline);
	int Fill(size_t bytes, int64_t deadline);

	int m_fd = -1;
	uint32_t m_xid = 0;
	std::string m_in; // bytes received and not yet taken
};

// The TCP port of a program, from the portmapper (program 100000 version 2) on the host; 0 when the
// program is not registered there.
int LookUpPort(const std::string& host, uint32_t program, uint32_t version, uint16_t& port, int64_t deadline);

} // namespace orna::vxi11
