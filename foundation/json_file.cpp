#include "foundation/json_file.h"

#include "foundation/atomic_file_write.h"
#include "foundation/nesting_limited_json.h"

namespace tolvin
{
JsonOrError readJsonFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return stream.getStatus().getErrorMessage();

    juce::MemoryBlock content;
    stream.readIntoMemoryBlock (content);
    if (stream.getStatus().failed())
        return stream.getStatus().getErrorMessage();

    const auto* begin = static_cast<const char*> (content.getData());

    try
    {
        return parseNestingLimited (begin, begin + content.getSize());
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

juce::Result writeJsonFile (const juce::File& file, const nlohmann::json& document)
{
    const auto text = document.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return writeTextFileAtomically (file, juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
}
} // namespace tolvin
