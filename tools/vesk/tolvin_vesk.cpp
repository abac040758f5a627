// tolvin-vesk [--verbose] [--register-and-quit] [app.tolvin://ADDRESS]
//
// The product manager: one instance per user. A later start hands its command
// line to the running instance and ends; an "app.tolvin://" address (the
// account service's sign-in and sign-out redirects) given to either goes to the
// sign-in workflow. --register-and-quit registers the program as the user's
// handler of "app.tolvin" addresses and ends; --verbose sends every log line to
// standard output too.

#include "app/tolvin_vesk_app.h"
#include "tools/vesk/run_tolvin_vesk.h"

int main (int argc, char* argv[])
{
    return tolvin::vesk::runTolvinVesk (argc, argv, tolvin::TolvinVeskApp::defaultConfigName);
}
