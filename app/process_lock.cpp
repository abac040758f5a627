#include "app/process_lock.h"

#include "app/single_instance.h"
#include "foundation/logging.h"

#include <fmt/format.h>

namespace tolvin
{
namespace
{
    constexpr const char* lockName = "TolvinVeskProcessLock";
} // namespace

// Waiting for ever, as a named mutex would, could hang a start behind an
// instance that never finishes closing; past the limit the start goes on.
ProcessLock::ProcessLock (std::chrono::milliseconds limit)
{
    const auto folder = getInstanceFolder();
    std::string reason;
    if (const auto prepared = prepareInstanceFolder (folder); prepared.failed())
        reason = prepared.getErrorMessage().toStdString();
    else
    {
        std::error_code error;
        hold = takeLockFile (folder.getChildFile (lockName), limit, error);
        reason = error.message();
    }

    if (! hold.holds())
        logWarning (LoggerId::general, fmt::format ("Process lock: {} not taken within {} ms ({}); starting anyway",
                                                    lockName, limit.count(), reason));
}
} // namespace tolvin
