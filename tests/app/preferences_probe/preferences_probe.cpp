// Races the preference files from processes of their own:
//
//   tolvin-preferences-probe commit BUNDLE LABEL COUNT
//       commits COUNT times a user and a common document that both hold
//       "commit": "LABEL i" (with filler of a size that changes with i);
//   tolvin-preferences-probe reload BUNDLE STOPFILE
//       reloads until STOPFILE exists, checking that every reload loads both
//       files and finds the two documents from one commit (or from none), and
//       prints "reloads N, pairs P";
//   tolvin-preferences-probe hold
//       enters the preferences lock, prints "held" and sleeps until killed.
//
// The folders come from the TOLVIN_* variables. Exits with 1 when a commit or
// a check failed, naming the first few failures, and 2 on wrong arguments.
#include "app/preferences.h"
#include "foundation/named_lock.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace
{
constexpr int usageError = 2;
constexpr int reportedFailures = 5;
constexpr const char* commitKey = "commit";

int commitRepeatedly (const juce::String& bundle, const std::string& label, int count)
{
    auto preferences = tolvin::ProductPreferences::open ("Probe", "Tolvin", bundle);
    int failures = 0;
    for (int i = 0; i < count; ++i)
    {
        tolvin::ProductPreferences::Modifier modifier (preferences);
        const auto stamp = label + " " + std::to_string (i);
        modifier.user[commitKey] = stamp;
        modifier.user["filler"] = std::string (static_cast<size_t> (100 + (i % 50) * 200), 'u');
        modifier.common[commitKey] = stamp;
        modifier.common["filler"] = std::string (static_cast<size_t> (100 + (i % 30) * 300), 'c');
        if (! modifier.commit() && ++failures <= reportedFailures)
            std::cerr << "commit " << stamp << " failed\n";
    }
    return failures == 0 ? 0 : 1;
}

int reloadUntilStopped (const juce::String& bundle, const juce::File& stopFile)
{
    auto preferences = tolvin::ProductPreferences::open ("Probe", "Tolvin", bundle);
    int reloads = 0, pairs = 0, failures = 0;
    auto fail = [&failures] (const std::string& what)
    {
        if (++failures <= reportedFailures)
            std::cerr << what << "\n";
    };

    while (! stopFile.exists())
    {
        ++reloads;
        const bool loaded = preferences.reload (true);
        const bool userCommitted = preferences.user.contains (commitKey);
        const bool commonCommitted = preferences.common.contains (commitKey);
        if (! userCommitted && ! commonCommitted)
            continue; // before the first commit
        if (! loaded)
            fail ("reload " + std::to_string (reloads) + " did not load both files");
        else if (preferences.user.value (commitKey, nlohmann::json())
                 != preferences.common.value (commitKey, nlohmann::json()))
            fail ("reload " + std::to_string (reloads) + " found user "
                  + preferences.user.value (commitKey, nlohmann::json()).dump() + " with common "
                  + preferences.common.value (commitKey, nlohmann::json()).dump());
        else
            ++pairs;
    }
    std::cout << "reloads " << reloads << ", pairs " << pairs << std::endl;
    return failures == 0 ? 0 : 1;
}

int holdTheLock()
{
    if (! tolvin::getPreferencesLock().enter())
        return 1;
    std::cout << "held" << std::endl;
    for (;;)
        ::pause();
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string_view> words (argv + 1, argv + argc);
    if (words.size() == 4 && words[0] == "commit")
        return commitRepeatedly (argv[2], argv[3], std::stoi (argv[4]));
    if (words.size() == 3 && words[0] == "reload")
        return reloadUntilStopped (argv[2], juce::File (juce::String::fromUTF8 (argv[3])));
    if (words.size() == 1 && words[0] == "hold")
        return holdTheLock();

    std::cerr << "usage: tolvin-preferences-probe commit BUNDLE LABEL COUNT | reload BUNDLE STOPFILE | hold\n";
    return usageError;
}
