// The minimal instrument every client of the query benchmark talks to: it answers each line it
// receives with one fixed identification line.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

class IdnServer
{
public:
	IdnServer();
	~IdnServer();
	IdnServer(const IdnServer&) = delete;
	IdnServer& operator=(const IdnServer&) = delete;

	int Port() const { return m_port; }

private:
	void Serve(int fd);

	int m_listener = -1;
	int m_port = 0;
	std::atomic<bool> m_stopping{false};
	std::thread m_acceptor;
	std::vector<std::thread> m_connections;
};
