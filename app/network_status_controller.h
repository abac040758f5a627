#pragma once

#include "foundation/data_tree.h"
#include "net/network_status.h"

namespace tolvin
{
/** Mirrors the reachability of the web API into app.vesk's "isOffline", so the
    window says at once that the connection is gone, not only when a request
    fails. The property is false at first, since nothing is known yet, and
    follows every change the status reports. Message thread only.
    Not copyable. */
class NetworkStatusController : public NetworkStatus::Listener
{
public:
    /** Listens to the status, which must outlive the controller, and writes into node. */
    NetworkStatusController (NetworkStatus& status, DataTree node);
    ~NetworkStatusController() override;

    void networkStatusChanged (bool online) override;

    NetworkStatusController (const NetworkStatusController&) = delete;
    NetworkStatusController& operator= (const NetworkStatusController&) = delete;

private:
    NetworkStatus& status;
    DataTree node;
};
} // namespace tolvin
