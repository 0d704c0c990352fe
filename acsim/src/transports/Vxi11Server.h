// The instrument as a VXI-11 device: ONC RPC over TCP, with a portmapper that tells where the core
// channel is, the core channel (links, write, read, clear, trigger, status byte, locks, service
// requests), the abort channel, and service requests sent on the client's interrupt channel. Each link
// has its own SCPI session on the one instrument, like a TCP connection.
#pragma once

#include "Server.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace acsim {

struct Vxi11Options
{
	int corePort = -1;       // -1: no VXI-11; 0 picks a free port
	int portmapperPort = -1; // -1: no portmapper (clients must know the core port); 111 is the standard one
};

class Vxi11Server final : public LoopService
{
public:
	Vxi11Server(Instrument& instrument, ReplyFormat& format, const Vxi11Options& options);
	~Vxi11Server() override;
	Vxi11Server(const Vxi11Server&) = delete;
	Vxi11Server& operator=(const Vxi11Server&) = delete;

	// Opens the listeners; false with a message when one cannot be had.
	bool Open(std::string& error);
	int CorePort() const { return m_corePort; }
	int PortmapperPort() const { return m_portmapperPort; }

	void Watch(std::vector<pollfd>& fds, double& wake) override;
	void Handle(const pollfd* fds, size_t count) override;
	void Serve() override;

private:
	class Link;
	struct Connection;
	enum class Channel { Core, Abort, Portmapper };

	void Accept(int listenFd, Channel channel);
	void AnswerDatagram();
	// Runs the calls received on the connection, as far as none has to wait; false when it must close.
	bool RunCalls(Connection& c);
	// The reply record of one call, or an empty text when the call has to wait (the connection's pending
	// call then holds its start).
	std::string Call(Connection& c, std::string_view record, double started);
	// The results of a core-channel procedure, or false when it has to wait.
	bool Core(Connection& c, uint32_t procedure, std::string_view arguments, double started, std::string& results,
		bool& garbage);
	void DestroyLinksOf(const Connection& c);
	// Closes the connection's sockets and destroys its links.
	void Drop(Connection& c);
	Link* FindLink(int32_t id);
	int StatusByte(const Link& link);
	// Sends a service request on the interrupt channel of each link whose request has just begun.
	void RequestService();

	Instrument& m_instrument;
	ReplyFormat& m_format;
	Vxi11Options m_options;
	int m_coreListen = -1;
	int m_abortListen = -1;
	int m_portmapperListen = -1;
	int m_portmapperUdp = -1;
	int m_corePort = 0;
	int m_abortPort = 0;
	int m_portmapperPort = 0;
	std::list<std::unique_ptr<Connection>> m_connections;
	std::map<int32_t, std::unique_ptr<Link>> m_links;
	int32_t m_nextLink = 1;
	int32_t m_lockOwner = 0; // the link that holds the device lock, 0 = none
};

} // namespace acsim
