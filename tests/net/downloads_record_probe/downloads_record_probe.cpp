// Races the downloads record from another process: loads FILE once, as a
// program does at start, adds COUNT entries named after PREFIX and then removes
// the even-numbered ones again. Exits with 1 when a change was not saved.
#include "net/downloads_record.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: tolvin-downloads-record-probe FILE PREFIX COUNT\n";
        return 2;
    }

    tolvin::DownloadsRecord record (juce::File (juce::String::fromUTF8 (argv[1])));
    record.load();

    const juce::String prefix (argv[2]);
    const int count = juce::String (argv[3]).getIntValue();
    const auto pathOf = [&] (int i) { return juce::File ("/downloads/" + prefix + "-" + juce::String (i)); };

    bool saved = true;
    for (int i = 0; i < count; ++i)
    {
        tolvin::DownloadEntry entry;
        entry.url = tolvin::CurlUrl ("https://files.test/" + prefix.toStdString());
        entry.path = pathOf (i);
        entry.contentLength = i;
        saved = record.update (entry) && saved;
    }
    for (int i = 0; i < count; i += 2)
        saved = record.remove (pathOf (i)) && saved;

    if (! saved)
        std::cerr << "a change was not saved\n";
    return saved ? 0 : 1;
}
