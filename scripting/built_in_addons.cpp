/*
 * Makes the built-in add-ons and appends them to the caller's list, giving each the parts of the
 * context it works with. Add-ons already in the list stay ahead of these.
 */
#include "scripting/built_in_addons.h"

#include "scripting/app_control_addon.h"
#include "scripting/app_info_addon.h"
#include "scripting/content_scanner_addon.h"
#include "scripting/logging_addon.h"
#include "scripting/midi_file_addon.h"
#include "scripting/os_functions_addon.h"
#include "scripting/snapshot_addon.h"
#include "scripting/third_party_licenses_addon.h"
#include "scripting/ui_addon.h"
#include "scripting/user_files_addon.h"

namespace tolvin
{
void appendBuiltInAddons (LuaRuntime::Addons& addons, const BuiltInAddonContext& context)
{
    // The context itself need only last for this call: its members are references, and the objects
    // behind them must live on.
    addons.push_back (std::make_unique<AppInfoAddon> (context.projectInfo));
    addons.push_back (std::make_unique<AppControlAddon>());
    addons.push_back (std::make_unique<ContentScannerAddon> (context.finder, context.worker));
    addons.push_back (std::make_unique<LoggingAddon>());
    addons.push_back (std::make_unique<OsFunctionsAddon>());
    // An empty directory is passed on as it is, so the same add-ons are present with or without
    // one.
    addons.push_back (std::make_unique<UiAddon> (context.userDirectory));
    addons.push_back (std::make_unique<UserFilesAddon> (context.userDirectory));
    addons.push_back (std::make_unique<SnapshotAddon> (context.projectInfo, context.finder, context.userDirectory));
    addons.push_back (std::make_unique<MidiFileAddon> (context.finder, context.userDirectory));
    addons.push_back (std::make_unique<ThirdPartyLicensesAddon>());
}
} // namespace tolvin
