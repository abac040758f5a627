#include "app/plain_relative_path.h"

#include "foundation/file_helpers.h"
#include "foundation/known_folders.h"

#include <algorithm>
#include <filesystem>

namespace tolvin
{
bool isPlainRelativePath (std::string_view path)
{
    if (path.empty())
        return false;

    for (std::size_t start = 0;;)
    {
        const auto end = std::min (path.find ('/', start), path.size());
        const auto component = path.substr (start, end - start);
        if (component.empty() || component == "." || component == ".." || component.starts_with ('~')
            || component.find_first_of (std::string_view ("\\\0", 2)) != std::string_view::npos)
            return false;
        if (end == path.size())
            return true;
        start = end + 1;
    }
}

bool isPlainRelativePath (const juce::String& path)
{
    return isPlainRelativePath (std::string_view (path.toRawUTF8()));
}

std::optional<juce::File> fileInsideFolder (const juce::File& folder, const juce::String& relativePath)
{
    if (folder == juce::File() || ! isPlainRelativePath (relativePath))
        return std::nullopt;
    const auto root = weaklyCanonicalPath (folder);
    if (! root)
        return std::nullopt;

    // Walk the path as the system will, component by component: the first one
    // that does not exist ends the walk, since nothing below it can be a link.
    auto reached = *root;
    for (const auto& component : std::filesystem::path (relativePath.toStdString()))
    {
        reached /= component;
        std::error_code error;
        const auto status = std::filesystem::symlink_status (reached, error);
        if (status.type() == std::filesystem::file_type::not_found)
            break;
        if (error)
            return std::nullopt;
        if (std::filesystem::is_symlink (status))
        {
            auto target = std::filesystem::canonical (reached, error);
            if (error || ! isInside (target, *root))
                return std::nullopt;
            reached = std::move (target);
        }
    }
    // The whole joined path is checked too, so that no way of joining can lead out.
    const auto joined = childOfFolder (folder, relativePath);
    const auto resolved = weaklyCanonicalPath (joined);
    if (! resolved || ! isInside (*resolved, *root))
        return std::nullopt;
    return joined;
}
} // namespace tolvin
