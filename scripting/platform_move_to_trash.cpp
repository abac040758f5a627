/*
 * Asks GIO to trash the file and turns its error into a logged warning and a false result.
 */
#include "scripting/move_to_trash.h"

#include "foundation/logging.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <memory>

namespace tolvin
{
bool moveToTrash (const juce::File& file)
{
    const std::unique_ptr<GFile, decltype (&g_object_unref)> target (
        g_file_new_for_path (file.getFullPathName().toRawUTF8()), &g_object_unref);
    // Must start as null, as GLib requires; the message belongs to the error, so it is freed after
    // the warning is formatted.
    GError* error = nullptr;
    if (g_file_trash (target.get(), nullptr, &error))
        return true;
    logWarning (LoggerId::general,
                fmt::format ("User files: moving {} to the trash failed: {}", file.getFullPathName().toStdString(),
                             error != nullptr ? error->message : "unknown error"));
    g_clear_error (&error);
    return false;
}
} // namespace tolvin
