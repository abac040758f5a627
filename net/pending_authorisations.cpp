#include "net/pending_authorisations.h"

#include "foundation/regular_file_mapping.h"
#include "net/pkce.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace tolvin
{
namespace
{
    constexpr mode_t privateFolderMode = 0700;
    constexpr mode_t privateFileMode = 0600;
    // Far more than the sign-ins begun at once could leave.
    constexpr std::size_t maxPendingBytes = std::size_t { 1 } << 20;

    /** Makes the folder and its missing parents; the folder itself ends up 0700. */
    bool makePrivateFolder (const juce::File& folder)
    {
        if (! folder.isDirectory() && ! folder.getParentDirectory().createDirectory())
            return false;
        if (! folder.isDirectory() && ::mkdir (folder.getFullPathName().toRawUTF8(), privateFolderMode) != 0)
            return false;
        return ::chmod (folder.getFullPathName().toRawUTF8(), privateFolderMode) == 0;
    }

    bool writeAll (int descriptor, const std::string& text)
    {
        std::size_t written = 0;
        while (written < text.size())
        {
            const auto result = ::write (descriptor, text.data() + written, text.size() - written);
            if (result <= 0)
                return false;
            written += static_cast<std::size_t> (result);
        }
        return true;
    }
} // namespace

void PendingAuthorisations::record (std::string_view state, std::string_view verifier) const
{
    if (! makePrivateFolder (file.getParentDirectory()))
        return;
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(),
                                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, privateFileMode);
    if (descriptor < 0)
        return;
    // A file left by an older run may be readable by others: narrow it first.
    if (::fchmod (descriptor, privateFileMode) != 0)
    {
        ::close (descriptor);
        return;
    }
    std::string line;
    line.append (state).append (verifier).push_back ('\n');
    writeAll (descriptor, line);
    ::close (descriptor);
}

std::optional<std::string> PendingAuthorisations::findVerifier (std::string_view state) const
{
    if (state.size() != pkceTextLength)
        return std::nullopt;
    // Read without waiting, and only as much as many sign-ins could leave.
    const auto text = readRegularFile (file, maxPendingBytes).value_or (std::string());
    std::string_view rest (text);
    while (! rest.empty())
    {
        const auto end = rest.find ('\n');
        const auto line = rest.substr (0, end);
        if (line.size() > pkceTextLength && line.substr (0, pkceTextLength) == state)
            return std::string (line.substr (pkceTextLength));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr (end + 1);
    }
    return std::nullopt;
}
} // namespace tolvin
