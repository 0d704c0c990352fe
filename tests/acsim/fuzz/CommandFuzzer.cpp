// libFuzzer target: any bytes from a client, fed to one session of the emulated instrument in the
// pieces a network would deliver, with virtual time passing so that waiting queries complete.
#include "model/Clock.h"
#include "model/Instrument.h"
#include "model/ModelCatalog.h"
#include "scpi/ScpiSession.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

class DiscardingSink final : public acsim::ReplySink
{
public:
	void Deliver(std::string reply) override { m_unsent += reply.size(); }
	bool HasUnsent() const override { return m_unsent > 0 && m_holding; }
	void DiscardUnsent() override { m_unsent = 0; }
	void Hold(bool holding) { m_holding = holding; }

private:
	size_t m_unsent = 0;
	bool m_holding = false;
};

constexpr const char* Models[] = {"3522B", "3560", "3527", "3575"};

} // namespace

// Byte 0: model and whether replies stay unread; byte 1: the size of the pieces; then the client's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
		return 0;
	const auto model = acsim::LookupModel(Models[data[0] % 4], (data[0] & 4) != 0 ? 20 : 0);
	if (!model)
		return 0;
	acsim::ManualClock clock;
	acsim::Instrument instrument(*model, {}, {}, clock);
	acsim::ReplyFormat format;
	DiscardingSink sink;
	sink.Hold((data[0] & 8) != 0);
	acsim::ScpiSession session(instrument, format, sink, (data[0] & 16) != 0 ? acsim::Interface::Serial
																			 : acsim::Interface::Network);
	const size_t piece = 1 + data[1] % 64;
	const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
	for (size_t at = 0; at < bytes.size(); at += piece)
	{
		session.Receive(bytes.substr(at, piece));
		// Bounded: a list or an acquisition may want more time than a fuzz input gets.
		for (int step = 0; step < 20 && session.Waiting(); step++)
		{
			clock.Advance(0.05);
			instrument.Advance();
			session.Resume();
		}
	}
	return 0;
}
