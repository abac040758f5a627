#include "foundation/json_file.h"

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
        return nlohmann::json::parse (begin, begin + content.getSize());
    }
    catch (const nlohmann::json::exception& error)
    {
        return juce::String (error.what());
    }
    catch (...)
    {
        return juce::String ("unknown exception type");
    }
}
} // namespace tolvin
