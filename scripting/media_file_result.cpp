/*
 * Logs a failure's text before moving it into the returned result.
 */
#include "scripting/media_file_result.h"

#include "foundation/logging.h"

namespace tolvin
{
MediaFileResult MediaFileResult::loggedFailure (juce::String text)
{
    luaError ("{}", text);
    return failure (std::move (text));
}
} // namespace tolvin
