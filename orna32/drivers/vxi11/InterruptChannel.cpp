#include "InterruptChannel.h"

#include "OncRpc.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace orna::vxi11 {

namespace {

constexpr uint32_t kDeviceIntrSrq = 30;
// How long closing waits for a handler that is being called; a handler that calls the library while
// the session is closed waits for the close, and by then the library has long read its session.
constexpr auto kHandlerWait = std::chrono::seconds(1);

} // namespace

struct InterruptChannel::State
{
	std::mutex mutex;
	std::condition_variable idle;
	SrqTrampoline trampoline = nullptr;
	void* session = nullptr;
	bool stopping = false;
	bool calling = false;
	int pending = 0; // requests received and not yet handed on
	int listenFd = -1;
	int wakeFd = -1;
};

namespace {

// The gate is one for the process: the library has one interrupt-off count.
struct GateRegistry
{
	std::mutex mutex;
	bool allowed = true;
	std::set<int> wakeFds;
};

GateRegistry& Gates()
{
	// Kept until the process ends: sessions may close while the library is unloaded, after us.
	static auto* registry = new GateRegistry();
	return *registry;
}

bool HandlersAllowed()
{
	std::lock_guard lock(Gates().mutex);
	return Gates().allowed;
}

void Wake(int fd)
{
	const uint64_t one = 1;
	[[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

} // namespace

void InterruptChannel::Gate(int allowed)
{
	GateRegistry& gates = Gates();
	std::lock_guard lock(gates.mutex);
	gates.allowed = allowed != 0;
	if (gates.allowed)
		for (int fd : gates.wakeFds)
			Wake(fd);
}

InterruptChannel::~InterruptChannel() { Stop(); }

int InterruptChannel::Start(int coreFd, uint32_t& address, uint16_t& port)
{
	sockaddr_in local{};
	socklen_t length = sizeof local;
	if (getsockname(coreFd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
		return I_ERR_NOTSUPP;
	auto state = std::make_shared<State>();
	state->listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	state->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	local.sin_port = 0;
	if (state->listenFd < 0 || state->wakeFd < 0 || bind(state->listenFd, reinterpret_cast<sockaddr*>(&local), length) != 0
		|| listen(state->listenFd, 4) != 0 || getsockname(state->listenFd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
	{
		for (int fd : {state->listenFd, state->wakeFd})
			if (fd >= 0)
				close(fd);
		return I_ERR_NORSRC;
	}
	address = ntohl(local.sin_addr.s_addr);
	port = ntohs(local.sin_port);
	{
		std::lock_guard lock(Gates().mutex);
		Gates().wakeFds.insert(state->wakeFd);
	}
	m_state = state;
	m_thread = std::thread(Serve, std::move(state));
	return 0;
}

void InterruptChannel::SetTarget(SrqTrampoline trampoline, void* session)
{
	std::lock_guard lock(m_state->mutex);
	m_state->trampoline = trampoline;
	m_state->session = session;
	if (!trampoline)
		m_state->pending = 0;
}

void InterruptChannel::Stop()
{
	if (!m_state)
		return;
	{
		std::lock_guard lock(Gates().mutex);
		Gates().wakeFds.erase(m_state->wakeFd);
	}
	{
		std::unique_lock lock(m_state->mutex);
		m_state->stopping = true;
		m_state->trampoline = nullptr;
		m_state->idle.wait_for(lock, kHandlerWait, [&] { return !m_state->calling; });
	}
	Wake(m_state->wakeFd);
	// The thread closes the sockets; a handler still running ends on it, not here.
	m_thread.detach();
	m_state.reset();
}

void InterruptChannel::Serve(std::shared_ptr<State> state)
{
	struct Peer
	{
		int fd;
		std::string in;
	};
	std::vector<Peer> peers;
	std::vector<pollfd> fds;
	for (;;)
	{
		fds.clear();
		fds.push_back({state->wakeFd, POLLIN, 0});
		fds.push_back({state->listenFd, POLLIN, 0});
		for (const Peer& peer : peers)
			fds.push_back({peer.fd, POLLIN, 0});
		if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
			break;
		if (fds[0].revents & POLLIN)
		{
			uint64_t count = 0;
			[[maybe_unused]] const ssize_t n = read(state->wakeFd, &count, sizeof count);
			std::lock_guard lock(state->mutex);
			if (state->stopping)
				break;
		}
		if (fds[1].revents & POLLIN)
		{
			const int fd = accept4(state->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
			if (fd >= 0)
				peers.push_back({fd, {}});
		}
		int requests = 0;
		for (size_t i = 2; i < fds.size(); i++)
		{
			if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
				continue;
			Peer& peer = peers[i - 2];
			char chunk[4096];
			const ssize_t n = recv(peer.fd, chunk, sizeof chunk, 0);
			if (n <= 0)
			{
				if (n == 0 || (errno != EAGAIN && errno != EINTR))
				{
					close(peer.fd);
					peer.fd = -1;
				}
				continue;
			}
			peer.in.append(chunk, static_cast<size_t>(n));
			// Whole single-fragment records; each device_intr_srq call is one request.
			while (peer.in.size() >= 4)
			{
				XdrReader mark(std::string_view(peer.in).substr(0, 4));
				const size_t length = mark.U32() & ~kLastFragment;
				if (peer.in.size() < 4 + length)
					break;
				XdrReader call(std::string_view(peer.in).substr(4, length));
				const uint32_t xid = call.U32();
				const uint32_t type = call.U32();
				call.U32(); // RPC version
				call.U32(); // program
				call.U32(); // version
				const uint32_t procedure = call.U32();
				peer.in.erase(0, 4 + length);
				if (!call.Ok() || type != kCall || procedure != kDeviceIntrSrq)
					continue;
				requests++;
				// A void reply, for a device that waits for one.
				XdrWriter reply;
				reply.U32(kLastFragment | 24).U32(xid).U32(kReply).U32(0).U32(0).U32(0).U32(0);
				send(peer.fd, reply.Text().data(), reply.Text().size(), MSG_NOSIGNAL | MSG_DONTWAIT);
			}
		}
		peers.erase(std::remove_if(peers.begin(), peers.end(), [](const Peer& peer) { return peer.fd < 0; }),
			peers.end());

		std::unique_lock lock(state->mutex);
		if (state->trampoline)
			state->pending += requests;
		// Held requests wait for the gate to open (it wakes us).
		while (state->pending > 0 && state->trampoline && !state->stopping && HandlersAllowed())
		{
			state->pending--;
			const SrqTrampoline trampoline = state->trampoline;
			void* session = state->session;
			state->calling = true;
			lock.unlock();
			trampoline(session);
			lock.lock();
			state->calling = false;
			state->idle.notify_all();
		}
	}
	for (const Peer& peer : peers)
		close(peer.fd);
	close(state->listenFd);
	close(state->wakeFd);
}

} // namespace orna::vxi11
