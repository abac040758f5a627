// A later start of the program, as far as the single instance goes: hands its
// command line over ("hand-off ARGUMENT..."), or holds the process lock until
// killed ("hold-process-lock", printing "held" once it has it).
#include "app/process_lock.h"
#include "app/single_instance.h"

#include <cstdio>
#include <cstring>
#include <thread>

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "hand-off") == 0)
    {
        const tolvin::SingleInstance instance (tolvin::joinCommandLine (argc - 1, argv + 1));
        switch (instance.getRole())
        {
            case tolvin::SingleInstance::Role::handedOff: return 0;
            case tolvin::SingleInstance::Role::first: std::puts ("first"); return 3;
            case tolvin::SingleInstance::Role::failed:
                std::printf ("failed: %s\n", instance.getFailure().toRawUTF8());
                return 1;
        }
    }
    if (argc == 2 && std::strcmp (argv[1], "hold-process-lock") == 0)
    {
        const tolvin::ProcessLock lock;
        std::puts (lock.isEntered() ? "held" : "free");
        std::fflush (stdout);
        for (;;)
            std::this_thread::sleep_for (std::chrono::hours (1));
    }
    std::fputs ("usage: instance_probe hand-off [ARGUMENT...] | hold-process-lock\n", stderr);
    return 2;
}
