#include "app/url_scheme.h"

#include "foundation/atomic_file_write.h"
#include "foundation/regular_file_mapping.h"

#include <cstdlib>

namespace tolvin
{
namespace
{
    constexpr const char* defaultApplicationsSection = "[Default Applications]";
    constexpr const char* iconName = "tolvin-vesk";
    // Far more than any desktop's list of associations holds.
    constexpr std::size_t maxMimeAppsBytes = std::size_t { 1 } << 20;

    /** The folder an XDG variable names, or the default below the home folder when it names no absolute folder. */
    juce::File xdgFolder (const char* variable, const char* defaultBelowHome)
    {
        const char* value = std::getenv (variable);
        if (value != nullptr && juce::File::isAbsolutePath (juce::String::fromUTF8 (value)))
            return juce::File (juce::String::fromUTF8 (value));
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (defaultBelowHome);
    }

    // A desktop entry's Exec key: the quoting rule escapes " ` $ \ inside the
    // quotes, "%" is doubled, and the string rule then doubles every backslash.
    juce::String quotedExecArgument (const juce::String& path)
    {
        juce::String quoted ("\"");
        for (const auto c : path)
        {
            if (c == '"' || c == '`' || c == '$')
                quoted << "\\\\" << juce::String::charToString (c);
            else if (c == '\\')
                quoted << "\\\\\\\\";
            else if (c == '%')
                quoted << "%%";
            else
                quoted << juce::String::charToString (c);
        }
        return quoted << '"';
    }

    juce::String desktopEntry (const juce::String& scheme, const juce::String& programName,
                               const juce::File& executable)
    {
        return "[Desktop Entry]\n"
               "Type=Application\n"
               "Name="
               + programName + "\nExec=" + quotedExecArgument (executable.getFullPathName()) + " %u\nIcon=" + iconName
               + "\nMimeType=x-scheme-handler/" + scheme + ";\nNoDisplay=true\nTerminal=false\n";
    }

    bool isSectionHeader (const juce::String& line)
    {
        return line.trimStart().startsWithChar ('[');
    }

    /** mimeapps.list with the association set in [Default Applications]: an
        existing key of the scheme is replaced, else the line is added at the
        section's end (or a new section at the file's end). */
    juce::String withAssociation (const juce::String& existing, const juce::String& scheme)
    {
        const auto key = "x-scheme-handler/" + scheme;
        const auto association = key + "=" + urlSchemeDesktopEntryName;

        juce::StringArray lines;
        lines.addLines (existing);
        while (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
            lines.remove (lines.size() - 1);

        const int section = lines.indexOf (defaultApplicationsSection);
        if (section < 0)
        {
            if (! lines.isEmpty())
                lines.add ({});
            lines.add (defaultApplicationsSection);
            lines.add (association);
            return lines.joinIntoString ("\n") + "\n";
        }

        int end = section + 1;
        while (end < lines.size() && ! isSectionHeader (lines[end]))
            ++end;
        for (int i = section + 1; i < end; ++i)
            if (lines[i].upToFirstOccurrenceOf ("=", false, false).trim() == key)
            {
                lines.set (i, association);
                return lines.joinIntoString ("\n") + "\n";
            }

        int insertAt = end;
        while (insertAt > section + 1 && lines[insertAt - 1].trim().isEmpty())
            --insertAt;
        lines.insert (insertAt, association);
        return lines.joinIntoString ("\n") + "\n";
    }
} // namespace

bool registerUrlScheme (const juce::String& scheme, const juce::String& programName)
{
    return registerUrlScheme (scheme, programName, juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}

bool registerUrlScheme (const juce::String& scheme, const juce::String& programName, const juce::File& executable)
{
    const auto path = executable.getFullPathName();
    if (path.isEmpty() || ! executable.existsAsFile() || path.containsAnyOf ("\r\n"))
        return false;

    const auto entry = xdgFolder ("XDG_DATA_HOME", ".local/share")
                           .getChildFile ("applications")
                           .getChildFile (urlSchemeDesktopEntryName);
    if (writeTextFileAtomically (entry, desktopEntry (scheme, programName, executable)).failed())
        return false;

    const auto mimeApps = xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("mimeapps.list");
    // Read without waiting: a FIFO in its place would block every start.
    juce::String existing;
    if (mimeApps.exists())
    {
        const auto text = readRegularFile (mimeApps, maxMimeAppsBytes);
        if (! text)
            return false;
        existing = juce::String::fromUTF8 (text->data(), static_cast<int> (text->size()));
    }
    return writeTextFileAtomically (mimeApps, withAssociation (existing, scheme)).wasOk();
}
} // namespace tolvin
