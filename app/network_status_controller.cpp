/*
 * Writes the inverse of the reported reachability into one node property for as long as the
 * controller lives.
 */
#include "app/network_status_controller.h"

#include "foundation/vesk_identifiers.h"

#include <utility>

namespace tolvin
{
NetworkStatusController::NetworkStatusController (NetworkStatus& statusToUse, DataTree nodeToUse)
    : status (statusToUse), node (std::move (nodeToUse))
{
    // Set before listening starts, so that a change reported afterwards replaces this default and
    // not the other way round.
    node.setProperty (veskIds::isOffline, false, nullptr);
    status.addListener (this);
}

NetworkStatusController::~NetworkStatusController()
{
    status.removeListener (this);
}

void NetworkStatusController::networkStatusChanged (bool online)
{
    node.setProperty (veskIds::isOffline, ! online, nullptr);
}
} // namespace tolvin
