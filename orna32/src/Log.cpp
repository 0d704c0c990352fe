// orna_put_log: syslog with the ident "ORNA Log", and the file named by $ORNA_LOG_FILE when set.
#include "orna32.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <syslog.h>
#include <unistd.h>

extern "C" ORNA_API void orna_put_log(const char* text)
{
	if (!text)
		return;
	static std::once_flag once;
	std::call_once(once, [] { openlog("ORNA Log", LOG_PID, LOG_USER); });
	syslog(LOG_INFO, "%s", text);

	const char* path = std::getenv("ORNA_LOG_FILE");
	if (!path || !*path)
		return;
	std::string line(text);
	if (line.empty() || line.back() != '\n')
		line += '\n';
	const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	// One write per line keeps lines of concurrent callers whole (O_APPEND).
	[[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
	close(fd);
}
