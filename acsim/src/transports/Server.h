// The instrument's interfaces: a TCP listener with any number of clients and a pseudo-terminal, served
// by one poll() loop on one thread, each connection with its own SCPI session on the one instrument.
#pragma once

#include "../scpi/ScpiSession.h"

#include <list>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace acsim {

// Misbehaviour on purpose, for reliability tests of clients.
struct FaultOptions
{
	int replyDelayMs = 0;    // each reply leaves this much later
	long dropAfterBytes = -1; // a TCP connection is closed once it has sent this many reply bytes
	int garbageEvery = 0;    // every n-th reply of a connection is replaced by garbage of the same length
	// The n-th reply of a connection (counted from 1; 0 = never) ...
	int lateReply = 0;       // ... leaves lateReplyMs late, and a new command meanwhile does not cancel it
	int lateReplyMs = 0;
	int openQuoteReply = 0;  // ... opens a quoted string it never closes
	int strayBlockReply = 0; // ... starts with a block header whose data never comes
	int hangUpInReply = 0;   // ... is cut in the middle, and the connection (or the terminal) hung up

	// Whether a reply may be changed or held on its way (dropAfterBytes aside, which counts bytes):
	// a new option that does so belongs here too.
	bool AltersReplies() const
	{
		return replyDelayMs != 0 || garbageEvery != 0 || lateReply != 0 || openQuoteReply != 0 || strayBlockReply != 0
			|| hangUpInReply != 0;
	}
};

struct ServerOptions
{
	bool tcp = true;
	int port = 5025;
	std::string ptyPath; // empty: no pseudo-terminal
	FaultOptions faults;
};

// A further service on the same loop and the same instrument (the VXI-11 channels).
class LoopService
{
public:
	virtual ~LoopService() = default;
	// Appends the descriptors to watch; lowers `wake` (instrument time) to its next deadline.
	virtual void Watch(std::vector<pollfd>& fds, double& wake) = 0;
	// The poll results of the descriptors it appended, in that order.
	virtual void Handle(const pollfd* fds, size_t count) = 0;
	// Time has passed: waiting work may go on.
	virtual void Serve() = 0;
};

class Server
{
public:
	Server(Instrument& instrument, const ServerOptions& options);
	~Server();
	Server(const Server&) = delete;
	Server& operator=(const Server&) = delete;

	// Opens the listener and the pseudo-terminal; false with a message when one cannot be had.
	bool Open(std::string& error);
	int Port() const { return m_port; }
	// Serves until stopFd becomes readable.
	void Run(int stopFd);
	void AddService(LoopService& service) { m_service = &service; }
	// The instrument-wide reply format, shared by every interface.
	ReplyFormat& Format() { return m_format; }

private:
	class Connection;
	void Accept();
	bool OpenPty(std::string& error);
	// The terminal goes away under its client, and a new one takes its place at the same link.
	void HangUpPty();

	Instrument& m_instrument;
	ServerOptions m_options;
	ReplyFormat m_format;
	int m_listenFd = -1;
	int m_port = 0;
	int m_ptyMaster = -1;
	int m_ptySlave = -1; // held open so that the terminal stays up between clients
	bool m_linked = false;
	std::unique_ptr<Connection> m_pty;
	std::list<std::unique_ptr<Connection>> m_clients;
	LoopService* m_service = nullptr;
};

} // namespace acsim
