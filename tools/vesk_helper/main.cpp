#include "helper/helper_program.h"

int main (int argc, char* argv[])
{
    return tolvin::runHelperProgram (argc, argv);
}
