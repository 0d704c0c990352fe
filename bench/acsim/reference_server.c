/* The least a server can do to answer the same bytes as acsim: a fixed reply per query text, one
 * client at a time. The benchmark compares acsim with it.
 * Usage: acsim_reference_server QUERY REPLYFILE [QUERY REPLYFILE ...] */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

/* Loads the reply files into memory, listens on a free loopback port, prints it and then serves
   clients one after another. Received bytes gather in one buffer, and each complete line is
   compared with the query texts and answered with the stored bytes. A line that matches no query
   gets no answer, so its sender would wait. */
struct Answer
{
	const char* query;
	char* reply;
	size_t length;
};

static char* ReadFile(const char* path, size_t* length)
{
	FILE* f = fopen(path, "rb");
	if (!f)
		return NULL;
	fseek(f, 0, SEEK_END);
	*length = (size_t)ftell(f);
	fseek(f, 0, SEEK_SET);
	char* data = malloc(*length);
	if (data && fread(data, 1, *length, f) != *length)
	{
		free(data);
		data = NULL;
	}
	fclose(f);
	return data;
}

static int SendAll(int fd, const char* data, size_t length)
{
	/* One send may take only part of a long reply, so the rest is sent in further rounds. */
	while (length > 0)
	{
		ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
		if (n <= 0)
			return -1;
		data += n;
		length -= (size_t)n;
	}
	return 0;
}

int main(int argc, char** argv)
{
	int count = (argc - 1) / 2;
	struct Answer* answers = calloc((size_t)count + 1, sizeof *answers);
	for (int i = 0; i < count; i++)
	{
		answers[i].query = argv[1 + 2 * i];
		answers[i].reply = ReadFile(argv[2 + 2 * i], &answers[i].length);
		if (!answers[i].reply)
		{
			fprintf(stderr, "cannot read %s\n", argv[2 + 2 * i]);
			return 2;
		}
	}
	int listener = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in address;
	/* The port stays 0, so bind picks a free one and getsockname reads it back. */
	memset(&address, 0, sizeof address);
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t size = sizeof address;
	if (bind(listener, (struct sockaddr*)&address, sizeof address) != 0 || listen(listener, 4) != 0
		|| getsockname(listener, (struct sockaddr*)&address, &size) != 0)
		return 2;
	printf("tcp 127.0.0.1:%d\nready\n", ntohs(address.sin_port));
	/* Output to a pipe is buffered, and the parent waits for the ready line. */
	fflush(stdout);
	static char buffer[1 << 16];
	for (;;)
	{
		int client = accept(listener, NULL, NULL);
		if (client < 0)
			continue;
		int one = 1;
		setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
		size_t used = 0;
		ssize_t n;
		while ((n = read(client, buffer + used, sizeof buffer - used)) > 0)
		{
			used += (size_t)n;
			char* end;
			/* One read may bring several queries or part of one. With "*IDN?\nFO" used is 8; after
			   the answer 6 bytes go and "FO" moves to the front. */
			while ((end = memchr(buffer, '\n', used)) != NULL)
			{
				*end = '\0';
				for (int i = 0; i < count; i++)
					if (strcmp(buffer, answers[i].query) == 0)
						SendAll(client, answers[i].reply, answers[i].length);
				used -= (size_t)(end + 1 - buffer);
				memmove(buffer, end + 1, used);
			}
			/* A full buffer without a newline is dropped; otherwise the next read would ask for 0
			   bytes and its 0 would look like a closed connection. */
			if (used == sizeof buffer)
				used = 0;
		}
		close(client);
	}
}
