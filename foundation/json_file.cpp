#include "foundation/json_file.h"

#include "foundation/atomic_file_write.h"
#include "foundation/nesting_limited_json.h"
#include "foundation/regular_file_mapping.h"

#include <cerrno>
#include <cstring>

namespace tolvin
{
namespace
{
    // Far more than any preference file or manifest of ours holds.
    constexpr std::size_t maxJsonFileBytes = std::size_t { 64 } << 20;
} // namespace

JsonOrError readJsonFile (const juce::File& file)
{
    // Mapped rather than read through juce::FileInputStream, whose open blocks
    // for ever on a FIFO; a device such as /dev/zero is refused as well.
    const auto mapping = RegularFileMapping::open (file);
    if (mapping == nullptr)
    {
        const auto error = errno;
        if (file.isDirectory())
            return juce::String ("Is a directory");
        if (file.exists() && ! isRegularFile (file))
            return juce::String ("Not a regular file");
        return juce::String (std::strerror (error));
    }
    if (mapping->getSize() > maxJsonFileBytes)
        return juce::String ("Larger than ") + juce::String (maxJsonFileBytes >> 20) + " MiB";

    const auto* begin = static_cast<const char*> (mapping->getData());
    try
    {
        return parseNestingLimited (begin, begin + mapping->getSize());
    }
    catch (const std::exception& error)
    {
        return juce::String (error.what());
    }
    catch (...)
    {
        return juce::String ("unknown exception type");
    }
}

juce::Result writeJsonFile (const juce::File& file, const nlohmann::json& document, FileAccess access)
{
    const auto text = document.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return writeTextFileAtomically (file, juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), access);
}
} // namespace tolvin
