// A program for the helper's run tests: writes what it was started with into
// the file named by its first argument, a line each: "argv0 PATH", "arg A"
// for every argument after it, "fd N TARGET" for every open descriptor,
// "env ENTRY" for every environment entry and "exe PATH" (its running file).
// Linked with nothing but the C library, so copies of it are cheap.

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

int main (int argc, char* argv[])
{
    if (argc < 2)
        return 2;

    FILE* out = std::fopen (argv[1], "we");
    if (out == nullptr)
        return 3;

    std::fprintf (out, "argv0 %s\n", argv[0]);
    for (int i = 2; i < argc; ++i)
        std::fprintf (out, "arg %s\n", argv[i]);

    DIR* fds = ::opendir ("/proc/self/fd");
    for (dirent* entry = fds != nullptr ? ::readdir (fds) : nullptr; entry != nullptr; entry = ::readdir (fds))
    {
        const int fd = std::atoi (entry->d_name);
        if (entry->d_name[0] == '.' || fd == ::dirfd (fds) || fd == ::fileno (out))
            continue;
        char link[64], target[PATH_MAX] = {};
        std::snprintf (link, sizeof (link), "/proc/self/fd/%d", fd);
        if (::readlink (link, target, sizeof (target) - 1) < 0)
            std::strcpy (target, "?");
        std::fprintf (out, "fd %d %s\n", fd, target);
    }
    if (fds != nullptr)
        ::closedir (fds);

    for (char** entry = environ; *entry != nullptr; ++entry)
        std::fprintf (out, "env %s\n", *entry);

    char exe[PATH_MAX] = {};
    if (::readlink ("/proc/self/exe", exe, sizeof (exe) - 1) < 0)
        std::strcpy (exe, "?");
    std::fprintf (out, "exe %s\n", exe);

    return std::fclose (out) == 0 ? 0 : 4;
}
