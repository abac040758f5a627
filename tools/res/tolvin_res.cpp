// tolvin-res: packs and unpacks meta files, and lists and reads resources
// through a finder, so that the formats can be checked from outside.
//
//   tolvin-res [--verbose] pack [--kind raw|scrambled|compressed|auto] [--name NAME] [--comment TEXT] IN OUT
//   tolvin-res [--verbose] unpack IN OUT
//   tolvin-res [--verbose] ls  [--dir FOLDER]... [--pack INDEX]... [--factory]
//   tolvin-res [--verbose] cat NAME [--dir FOLDER]... [--pack INDEX]... [--factory]
//   tolvin-res [--verbose] image NAME --size WxH --out FILE.png [--dir FOLDER]... [--pack INDEX]... [--factory]
//
// OUT is replaced in one step, so a failed or killed run leaves the old file.
// --verbose sends the log lines of the packs and the finder to standard error.
// --help (or -h) prints the usage on standard output.
// Exit codes: 0 success, 1 failure, 2 wrong arguments (a wrong --kind or --size said).
#include "foundation/atomic_file_write.h"
#include "foundation/content_pack.h"
#include "foundation/directory_resource_container.h"
#include "foundation/embedded_resource_container.h"
#include "foundation/embedded_resources.h"
#include "foundation/help_request.h"
#include "foundation/logging.h"
#include "foundation/meta_file_format.h"
#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace
{
using tolvin::TolvinMetaFileFormat;

void printUsage (std::ostream& out)
{
    out << "usage:\n"
           "  tolvin-res [--verbose] pack [--kind raw|scrambled|compressed|auto] [--name NAME] [--comment TEXT] "
           "IN OUT\n"
           "  tolvin-res [--verbose] unpack IN OUT\n"
           "  tolvin-res [--verbose] ls [--dir FOLDER]... [--pack INDEX]... [--factory]\n"
           "  tolvin-res [--verbose] cat NAME [--dir FOLDER]... [--pack INDEX]... [--factory]\n"
           "  tolvin-res [--verbose] image NAME --size WxH --out FILE.png [--dir FOLDER]... [--pack INDEX]... "
           "[--factory]\n";
}

int usage()
{
    printUsage (std::cerr);
    return 2;
}

/** A wrong value on the command line: says which, exit code 2. */
int wrongValue (const juce::String& message)
{
    std::cerr << "tolvin-res: " << message << "\n";
    return 2;
}

int fail (const juce::String& message)
{
    std::cerr << "tolvin-res: " << message << "\n";
    return 1;
}

juce::File argumentFile (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Checks IN and OUT of pack and unpack: a folder is never read as a file nor replaced by one. */
std::optional<juce::String> folderArgumentError (const juce::File& in, const juce::File& out)
{
    for (const auto* file : { &in, &out })
        if (file->isDirectory())
            return file->getFullPathName() + " is a folder, not a file";
    return std::nullopt;
}

/** Replaces out with what write puts in a stream, in one step: on failure the old file stays. */
int writeOutput (const juce::File& out, const std::function<bool (juce::OutputStream&)>& write)
{
    const auto result = tolvin::writeFileAtomically (out, write);
    return result.wasOk() ? 0 : fail ("writing " + out.getFullPathName() + " failed: " + result.getErrorMessage());
}

const std::map<juce::String, juce::uint16>& kindsByName()
{
    static const std::map<juce::String, juce::uint16> kinds {
        { "raw", 0 }, { "scrambled", 1 }, { "compressed", 2 }, { "auto", TolvinMetaFileFormat::automaticKind }
    };
    return kinds;
}

std::optional<juce::uint16> parseKind (const juce::String& text)
{
    const auto found = kindsByName().find (text);
    return found == kindsByName().end() ? std::nullopt : std::optional (found->second);
}

/** The kind's name as --kind takes it; its number when it has none. */
juce::String kindName (juce::uint16 kind)
{
    for (const auto& [name, value] : kindsByName())
        if (value == kind)
            return name;
    return juce::String (kind);
}

int pack (const juce::StringArray& args)
{
    TolvinMetaFileFormat::MetaFileInfo info;
    juce::StringArray files;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--kind" && i + 1 < args.size())
        {
            const auto kind = parseKind (args[++i]);
            if (! kind)
                return wrongValue ("unknown kind '" + args[i] + "' (raw, scrambled, compressed or auto)");
            info.kind = *kind;
        }
        else if (args[i] == "--name" && i + 1 < args.size())
            info.fileName = args[++i];
        else if (args[i] == "--comment" && i + 1 < args.size())
            info.comment = args[++i];
        else
            files.add (args[i]);
    }

    if (files.size() != 2)
        return usage();

    const auto in = argumentFile (files[0]), out = argumentFile (files[1]);
    if (const auto error = folderArgumentError (in, out))
        return fail (*error);
    if (info.fileName.isEmpty())
        info.fileName = in.getFileName();

    juce::FileInputStream input (in);
    if (! input.openedOk())
        return fail ("cannot read " + in.getFullPathName());

    return writeOutput (out, [&] (juce::OutputStream& output)
                        { return TolvinMetaFileFormat::writeFile (output, input, info); });
}

int unpack (const juce::StringArray& args)
{
    if (args.size() != 2)
        return usage();

    const auto in = argumentFile (args[0]), out = argumentFile (args[1]);
    if (const auto error = folderArgumentError (in, out))
        return fail (*error);
    auto decoded = TolvinMetaFileFormat::read (std::make_unique<juce::FileInputStream> (in));
    if (decoded == nullptr)
        return fail (in.getFullPathName() + " is not a valid meta file");

    std::cout << "name: " << decoded->getFileName() << "\ncomment: " << decoded->getComment()
              << "\nkind: " << kindName (decoded->getKind()) << "\n";

    // An empty content is valid here; a failed write shows when the atomic write closes the file.
    return writeOutput (out,
                        [&decoded] (juce::OutputStream& output)
                        {
                            output.writeFromInputStream (*decoded, -1);
                            return true;
                        });
}

/** Builds the containers named by --dir, --pack and --factory, in the order given. */
std::optional<tolvin::ResourceContainerList> containersFrom (const juce::StringArray& args, juce::StringArray& rest)
{
    tolvin::ResourceContainerList containers;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--dir" && i + 1 < args.size())
            containers.push_back (
                std::make_unique<tolvin::DirectoryResourceContainer> (argumentFile (args[++i]), juce::String()));
        else if (args[i] == "--pack" && i + 1 < args.size())
        {
            auto pack = tolvin::ContentPack::open (argumentFile (args[++i]));
            if (pack == nullptr)
            {
                fail ("cannot open the pack " + args[i]);
                return std::nullopt;
            }
            containers.push_back (std::move (pack));
        }
        else if (args[i] == "--factory")
            containers.push_back (tolvin::createFactoryContainer());
        else
            rest.add (args[i]);
    }

    return containers;
}

/** The name as it is, or, when it holds a control character (a line break, a
    tab …) or starts with a double quote, in double quotes with C escapes, so
    that every listed name takes one line and one column. */
std::string printableName (const juce::String& name)
{
    const auto text = name.toStdString();
    const auto isControl = [] (unsigned char c) { return c < 0x20 || c == 0x7f; };
    if (std::none_of (text.begin(), text.end(), isControl) && ! text.starts_with ('"'))
        return text;

    std::string quoted = "\"";
    for (const unsigned char c : text)
    {
        switch (c)
        {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (isControl (c))
                    quoted += fmt::format ("\\{:03o}", c);
                else
                    quoted += static_cast<char> (c);
        }
    }
    return quoted + "\"";
}

int list (const juce::StringArray& args)
{
    juce::StringArray rest;
    auto containers = containersFrom (args, rest);
    if (! containers)
        return 1;
    if (! rest.isEmpty())
        return usage();

    // The factory container lists only the names the build embedded as listed.
    if (args.contains ("--factory") && tolvin::getFactoryResourceNames().empty())
        return fail ("--factory lists nothing: this program embeds no listed resource names");

    const tolvin::ResourceFinder finder (std::move (*containers), true);
    const std::shared_lock guard (finder.lock);
    for (const auto& container : finder.containers)
        for (auto it = container->createIterator(); ! it->isAtEnd(); it->next())
            std::cout << printableName (container->name) << "\t" << printableName (it->getName()) << "\n";

    return 0;
}

int cat (const juce::StringArray& args)
{
    juce::StringArray rest;
    auto containers = containersFrom (args, rest);
    if (! containers)
        return 1;
    if (rest.size() != 1)
        return usage();

    const tolvin::ResourceFinder finder (std::move (*containers), true);
    auto opened = finder.createInputStream (rest[0]);
    if (opened.stream == nullptr)
    {
        // A container may have the name yet fail to open it (a damaged meta file or pack chunk).
        const auto error = finder.exists (rest[0]);
        return fail (rest[0] + ": "
                     + (error ? juce::String (error.message()) : "found, but its content cannot be read"));
    }

    char buffer[8192];
    for (int n; (n = opened.stream->read (buffer, sizeof (buffer))) > 0;)
        std::fwrite (buffer, 1, static_cast<size_t> (n), stdout);

    return 0;
}
/** The size of "WxH", both at least 1. */
std::optional<juce::Point<int>> parseSize (const juce::String& text)
{
    const auto width = text.upToFirstOccurrenceOf ("x", false, false),
               height = text.fromFirstOccurrenceOf ("x", false, false);
    if (! width.containsOnly ("0123456789") || ! height.containsOnly ("0123456789") || width.getIntValue() < 1
        || height.getIntValue() < 1)
        return std::nullopt;
    return juce::Point<int> (width.getIntValue(), height.getIntValue());
}

/** Loads the image through a finder and the project's image cache, as a
    component would, and writes it at the size asked for as a PNG. */
int image (const juce::StringArray& args)
{
    juce::StringArray rest;
    auto containers = containersFrom (args, rest);
    if (! containers)
        return 1;

    juce::String name, outPath;
    std::optional<juce::Point<int>> size;
    for (int i = 0; i < rest.size(); ++i)
    {
        if (rest[i] == "--size" && i + 1 < rest.size())
        {
            if (! (size = parseSize (rest[++i])))
                return wrongValue ("--size takes WxH, both whole numbers of at least 1, not '" + rest[i] + "'");
        }
        else if (rest[i] == "--out" && i + 1 < rest.size())
            outPath = rest[++i];
        else if (name.isEmpty())
            name = rest[i];
        else
            return usage();
    }
    if (name.isEmpty() || outPath.isEmpty() || ! size)
        return usage();

    const juce::ScopedJuceInitialiser_GUI juce;
    tolvin::ResourceFinder finder (std::move (*containers), true);
    tolvin::WorkerThreadPool worker (1);
    tolvin::ProjectResources resources (finder, worker);
    juce::Component requester;

    std::optional<std::optional<tolvin::ResampledImageData>> delivered;
    resources.getImageAsync ({ { name, {} }, &requester, size->x, size->y },
                             [&delivered] (std::optional<tolvin::ResampledImageData> result)
                             { delivered = std::move (result); });
    while (! delivered)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    const auto& result = *delivered;
    if (! result)
    {
        if (const auto error = finder.exists (name))
            return fail (fmt::format (tolvin::ImageCache::accessErrorFormat, name, error.message()));
        return fail (name + ": found, but it cannot be decoded as an image");
    }

    std::cout << "source: " << result->sourceWidth << "x" << result->sourceHeight
              << "\nresult: " << result->image.getWidth() << "x" << result->image.getHeight() << "\n";
    return writeOutput (argumentFile (outPath), [&result] (juce::OutputStream& output)
                        { return juce::PNGImageFormat().writeImageToStream (result->image, output); });
}

/** Gives the loggers of the packs, the finder and the program standard error as a sink. */
void logToStandardError()
{
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    tolvin::contentPackLogger().sinks().push_back (sink);
    tolvin::getGeneralLogger().sinks().push_back (sink);
    tolvin::addLuaLogSink (sink);
}
} // namespace

int main (int argc, char** argv)
{
    if (tolvin::asksForHelp (argc, argv))
    {
        printUsage (std::cout);
        return 0;
    }

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args[0] == "--verbose")
    {
        logToStandardError();
        args.remove (0);
    }

    if (args.isEmpty())
        return usage();

    const auto command = args[0];
    args.remove (0);

    if (command == "pack")
        return pack (args);
    if (command == "unpack")
        return unpack (args);
    if (command == "ls")
        return list (args);
    if (command == "cat")
        return cat (args);
    if (command == "image")
        return image (args);
    return usage();
}
