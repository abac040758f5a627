#include "foundation/help_request.h"
#include "helper/helper_program.h"

#include <iostream>

int main (int argc, char* argv[])
{
    // Answered before the helper logs or listens; no caller ID looks like these.
    if (tolvin::asksForHelp (argc, argv))
    {
        std::cout << "usage: tolvin-vesk-helper CALLER_ID\n";
        return 0;
    }
    return tolvin::runHelperProgram (argc, argv);
}
