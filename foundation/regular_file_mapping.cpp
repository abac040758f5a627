/*
 * Copies a whole regular file into a string through a temporary mapping, checking the size before
 * any byte is copied.
 */
#include "foundation/regular_file_mapping.h"

namespace tolvin
{
std::optional<std::string> readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    const auto mapping = RegularFileMapping::open (file);
    if (mapping == nullptr || mapping->getSize() > maxBytes)
        return std::nullopt;
    return std::string (static_cast<const char*> (mapping->getData()), mapping->getSize());
}
} // namespace tolvin
