// tolvin-embed: turns folders of resources into the table that a program
// carries (foundation/embedded_resource_table.h). Run by the build.
//
//   tolvin-embed OUTPUT.cpp FOLDER... [--listed NAME...]
//
// Each file becomes a resource named by its path below its folder, with
// forward slashes, stored as a meta file whose kind follows its extension.
// Hidden files and folders are left out. Two names with the same hash (for
// example the same name in two folders, or two that differ only in case) and
// a listed name that no file has stop the build.
#include "foundation/embedded_name_hash.h"
#include "foundation/help_request.h"
#include "foundation/meta_file_format.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
struct Resource
{
    std::string name; // UTF-8, forward slashes
    juce::File file;
};

int fail (const std::string& message)
{
    std::cerr << "tolvin-embed: " << message << "\n";
    return 1;
}

bool isHidden (const juce::String& relativePath)
{
    return relativePath.startsWithChar ('.') || relativePath.contains ("/.");
}

std::vector<Resource> collect (const juce::File& folder)
{
    std::vector<Resource> resources;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto relative = entry.getFile().getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        if (! isHidden (relative))
            resources.push_back ({ relative.toStdString(), entry.getFile() });
    }

    return resources;
}

/** The file stored as a meta file. The generator is seeded from the name, so
    that the same inputs give the same program. */
bool pack (const Resource& resource, juce::MemoryBlock& packed)
{
    juce::FileInputStream input (resource.file);
    if (! input.openedOk())
        return false;

    juce::Random generator (static_cast<juce::int64> (tolvin::hashEmbeddedName (resource.name)));
    juce::MemoryOutputStream output (packed, false);
    tolvin::TolvinMetaFileFormat::MetaFileInfo info;
    info.fileName = juce::String::fromUTF8 (resource.name.data(), static_cast<int> (resource.name.size()));
    return tolvin::TolvinMetaFileFormat::writeFile (output, input, std::move (info), generator);
}

/** A C++ string literal of the bytes; anything but plain printable text is
    written as an octal escape. */
std::string literal (const std::string& text)
{
    std::string out = "\"";
    for (const auto c : text)
    {
        const auto b = static_cast<unsigned char> (c);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\')
            out += c;
        else
        {
            const char escape[] = { '\\', char ('0' + (b >> 6)), char ('0' + ((b >> 3) & 7)), char ('0' + (b & 7)), 0 };
            out += escape;
        }
    }
    return out + "\"";
}

/** The name as it may appear in a line comment. */
std::string commentText (const std::string& text)
{
    std::string out = text;
    std::replace_if (
        out.begin(), out.end(), [] (char c) { return c < 0x20 || c >= 0x7F || c == '\\'; }, '?');
    return out;
}

void appendBytes (std::string& out, const juce::MemoryBlock& bytes)
{
    constexpr int bytesPerLine = 20;
    const auto* data = static_cast<const unsigned char*> (bytes.getData());

    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        out += "0x";
        out += "0123456789abcdef"[data[i] >> 4];
        out += "0123456789abcdef"[data[i] & 15];
        out += (i + 1) % bytesPerLine == 0 ? ",\n" : ",";
    }
    out += "\n";
}

/** Replaces the output only when it changed, so that unchanged resources
    cause no recompilation. */
bool writeIfChanged (const juce::File& output, const std::string& text)
{
    if (output.existsAsFile() && output.loadFileAsString().toStdString() == text)
        return true;

    juce::TemporaryFile temporary (output);
    {
        juce::FileOutputStream stream (temporary.getFile());
        if (! stream.openedOk() || ! stream.write (text.data(), text.size()))
            return false;
        stream.flush();
        if (! stream.getStatus().wasOk())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main (int argc, char** argv)
{
    constexpr const char* usage = "usage: tolvin-embed OUTPUT.cpp FOLDER... [--listed NAME...]\n";
    if (tolvin::asksForHelp (argc, argv))
    {
        std::cout << usage;
        return 0;
    }
    if (argc < 3)
    {
        std::cerr << usage;
        return 2;
    }

    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto output = workingFolder.getChildFile (juce::String::fromUTF8 (argv[1]));
    std::vector<Resource> resources;
    std::vector<std::string> listed;
    bool inListed = false;

    for (int i = 2; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--listed")
            inListed = true;
        else if (inListed)
            listed.push_back (argument);
        else
        {
            const auto folder = workingFolder.getChildFile (juce::String::fromUTF8 (argv[i]));
            if (! folder.isDirectory())
                return fail ("no such folder: " + argument);
            auto found = collect (folder);
            resources.insert (resources.end(), found.begin(), found.end());
        }
    }

    std::sort (resources.begin(), resources.end(), [] (const auto& a, const auto& b) { return a.name < b.name; });

    std::map<std::uint64_t, std::string> byHash;
    for (const auto& resource : resources)
    {
        const auto [existing, added] = byHash.emplace (tolvin::hashEmbeddedName (resource.name), resource.name);
        if (! added)
            return fail ("'" + existing->second + "' and '" + resource.name + "' have the same name hash");
    }

    std::set<std::string> names, listedOnce;
    for (const auto& resource : resources)
        names.insert (resource.name);
    for (const auto& name : listed)
    {
        if (names.count (name) == 0)
            return fail ("listed resource '" + name + "' is not in the folders");
        if (! listedOnce.insert (name).second)
            return fail ("resource '" + name + "' is listed twice");
    }

    std::string code = "// Generated by tolvin-embed; do not edit.\n"
                       "#include \"foundation/embedded_resource_table.h\"\n\n"
                       "namespace\n{\n";
    std::string rows;

    for (size_t i = 0; i < resources.size(); ++i)
    {
        juce::MemoryBlock packed;
        if (! pack (resources[i], packed))
            return fail ("cannot store " + resources[i].file.getFullPathName().toStdString());

        const auto id = "resource" + std::to_string (i);
        code += "// " + commentText (resources[i].name) + "\nalignas (16) constexpr unsigned char " + id + "[] = {\n";
        appendBytes (code, packed);
        code += "};\n\n";
        rows += "    { 0x"
                + juce::String::toHexString (static_cast<juce::int64> (tolvin::hashEmbeddedName (resources[i].name)))
                      .toStdString()
                + "ull, " + id + ", sizeof (" + id + ") },\n";
    }

    if (! resources.empty())
        code += "constexpr tolvin::embedded::Row rows[] = {\n" + rows + "};\n\n";

    if (! listed.empty())
    {
        code += "constexpr std::string_view listedNames[] = {\n";
        for (const auto& name : listed)
            code += "    " + literal (name) + ",\n";
        code += "};\n\n";
    }

    code += "} // namespace\n\n"
            "constinit const tolvin::embedded::Table tolvin::embedded::table {\n    "
            + std::string (resources.empty() ? "std::span<const tolvin::embedded::Row> {}" : "rows") + ",\n    "
            + std::string (listed.empty() ? "std::span<const std::string_view> {}" : "listedNames") + "\n};\n";

    if (! writeIfChanged (output, code))
        return fail ("cannot write " + output.getFullPathName().toStdString());

    return 0;
}
