// tolvin-vesk-config-probe: the program over another embedded configuration,
// named by TOLVIN_VESK_CONFIG (default the program's own), for the checks of
// what the configuration decides (the configured name, a missing configuration,
// a script of the checks' own).

#include "app/tolvin_vesk_app.h"
#include "tools/vesk/run_tolvin_vesk.h"

#include <cstdlib>

int main (int argc, char* argv[])
{
    const char* config = std::getenv ("TOLVIN_VESK_CONFIG");
    return tolvin::vesk::runTolvinVesk (argc, argv,
                                        config != nullptr ? config : tolvin::TolvinVeskApp::defaultConfigName);
}
