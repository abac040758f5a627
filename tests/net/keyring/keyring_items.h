#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace tolvin::test
{
/** An item of the session's keyring as the Secret Service shows it. */
struct KeyringItem
{
    std::string label;
    std::map<std::string, std::string> attributes;
    std::string secret; ///< empty while the item is locked
    bool locked = false;
};

/** Every item of the session's keyring whose attributes include these, in
    whatever schema it was written; throws when the keyring does not answer. */
std::vector<KeyringItem> findKeyringItems (const std::map<std::string, std::string>& attributes);

/** Stores a text item with exactly these attributes (no schema name) in the
    default collection, as another program could; throws on failure. */
void storeKeyringItem (const std::map<std::string, std::string>& attributes, const std::string& label,
                       const std::string& secret);

/** Locks the default collection; throws on failure. */
void lockDefaultKeyring();

/** Ends the session bus's daemon and waits until it is gone; throws on failure. */
void endSessionBus();

/** Dispatches what is due on GLib's default main context, as a GLib main
    loop would, for about that long. */
void runDefaultMainContext (std::chrono::milliseconds duration);

/** What runs around the test: "1" for the keyring of tests/support/with_keyring.sh,
    "none" for a bus without a Secret Service or no bus, "" when nothing says.
    Tests check it first so that none ever writes into a user's own keyring. */
std::string testKeyring();
} // namespace tolvin::test
