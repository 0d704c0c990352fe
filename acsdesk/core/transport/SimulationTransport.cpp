#include "transport/SimulationTransport.h"

namespace acs {

IoResult SimulationTransport::Open(ConnectionSettings&)
{
	return IO_SUCCESS;
}

IoResult SimulationTransport::Close()
{
	return IO_SUCCESS;
}

IoResult SimulationTransport::Write(const std::string&)
{
	return IO_SUCCESS;
}

IoResult SimulationTransport::Query(const std::string&, std::string& reply, size_t)
{
	reply.clear();
	return IO_SUCCESS;
}

IoResult SimulationTransport::DeviceClear()
{
	// Nothing to clear: the caller learns that from the 1.
	return 1;
}

} // namespace acs
