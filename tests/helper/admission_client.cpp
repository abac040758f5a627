// A client for the admission tests: connects to the Unix socket SOCKET, then
// reads commands, a byte each, from that connection: 'c' makes one more
// connection (a later call of the same process); 'x' runs NEXT SOCKET in this
// process (same process ID and start time, another executable), which
// connects again. The end of the first connection ends it with exit code 0.
// Linked with nothing but the C library, so copies of it are cheap.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s SOCKET [NEXT]\n", argv[0]);
        return 2;
    }

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, argv[1], sizeof (address.sun_path) - 1);

    const auto connect = [&address]
    {
        const int connection = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connection < 0 || ::connect (connection, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        {
            std::perror ("connect");
            std::exit (3);
        }
        return connection;
    };

    const int commands = connect();
    char command = 0;
    while (::read (commands, &command, 1) == 1)
    {
        if (command == 'c')
            connect();
        else if (command == 'x' && argc >= 3)
        {
            ::execl (argv[2], argv[2], argv[1], static_cast<char*> (nullptr));
            std::perror ("exec");
            return 4;
        }
    }
    return 0;
}
