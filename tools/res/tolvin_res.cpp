// tolvin-res: packs and unpacks meta files, and lists and reads resources
// through a finder, so that the formats can be checked from outside.
//
//   tolvin-res pack [--kind raw|scrambled|compressed|auto] [--name NAME] [--comment TEXT] IN OUT
//   tolvin-res unpack IN OUT
//   tolvin-res ls  [--dir FOLDER]... [--pack INDEX]... [--factory]
//   tolvin-res cat NAME [--dir FOLDER]... [--pack INDEX]... [--factory]
#include "foundation/content_pack.h"
#include "foundation/directory_resource_container.h"
#include "foundation/embedded_resource_container.h"
#include "foundation/meta_file_format.h"
#include "foundation/resource_finder.h"

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>

namespace
{
using tolvin::TolvinMetaFileFormat;

int usage()
{
    std::cerr << "usage:\n"
                 "  tolvin-res pack [--kind raw|scrambled|compressed|auto] [--name NAME] [--comment TEXT] IN OUT\n"
                 "  tolvin-res unpack IN OUT\n"
                 "  tolvin-res ls [--dir FOLDER]... [--pack INDEX]... [--factory]\n"
                 "  tolvin-res cat NAME [--dir FOLDER]... [--pack INDEX]... [--factory]\n";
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

std::optional<juce::uint16> parseKind (const juce::String& text)
{
    static const std::map<juce::String, juce::uint16> kinds {
        { "raw", 0 }, { "scrambled", 1 }, { "compressed", 2 }, { "auto", TolvinMetaFileFormat::automaticKind }
    };
    const auto found = kinds.find (text);
    return found == kinds.end() ? std::nullopt : std::optional (found->second);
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
                return fail ("unknown kind '" + args[i] + "'");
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
    if (info.fileName.isEmpty())
        info.fileName = in.getFileName();

    juce::FileInputStream input (in);
    if (! input.openedOk())
        return fail ("cannot read " + in.getFullPathName());

    out.deleteFile();
    juce::FileOutputStream output (out);
    if (! output.openedOk())
        return fail ("cannot write " + out.getFullPathName());

    if (! TolvinMetaFileFormat::writeFile (output, input, info))
        return fail ("writing the meta file failed");

    return 0;
}

int unpack (const juce::StringArray& args)
{
    if (args.size() != 2)
        return usage();

    const auto in = argumentFile (args[0]), out = argumentFile (args[1]);
    auto decoded = TolvinMetaFileFormat::read (std::make_unique<juce::FileInputStream> (in));
    if (decoded == nullptr)
        return fail (in.getFullPathName() + " is not a valid meta file");

    std::cout << "name: " << decoded->getFileName() << "\ncomment: " << decoded->getComment()
              << "\nkind: " << decoded->getKind() << "\n";

    out.deleteFile();
    juce::FileOutputStream output (out);
    if (! output.openedOk())
        return fail ("cannot write " + out.getFullPathName());

    output.writeFromInputStream (*decoded, -1);
    return output.getStatus().wasOk() ? 0 : fail ("writing " + out.getFullPathName() + " failed");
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

int list (const juce::StringArray& args)
{
    juce::StringArray rest;
    auto containers = containersFrom (args, rest);
    if (! containers)
        return 1;
    if (! rest.isEmpty())
        return usage();

    const tolvin::ResourceFinder finder (std::move (*containers), true);
    const std::shared_lock guard (finder.lock);
    for (const auto& container : finder.containers)
        for (auto it = container->createIterator(); ! it->isAtEnd(); it->next())
            std::cout << container->name << "\t" << it->getName() << "\n";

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
        return fail (rest[0] + ": " + juce::String (finder.exists (rest[0]).message()));

    char buffer[8192];
    for (int n; (n = opened.stream->read (buffer, sizeof (buffer))) > 0;)
        std::fwrite (buffer, 1, static_cast<size_t> (n), stdout);

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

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
    return usage();
}
