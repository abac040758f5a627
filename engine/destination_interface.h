#pragma once

#include <vector>

namespace tolvin
{
class AudioOutput;

/** Tag of audio connections (AudioOutput to AudioInput). */
struct AudioConnection
{
};

/** Tag of modulation connections (AudioOutput to ModParameter). */
struct ModConnection
{
};

/** The outputs connected to a destination port, in the order of the graph's
    connection set. The graph fills the list when it prepares and empties it
    when it tears its preparation down; nodes and ports only read it. */
template <typename ConnectionTag>
class DestinationInterface
{
public:
    virtual ~DestinationInterface() = default;

    /** The connected outputs; empty while the port is unconnected. */
    const std::vector<const AudioOutput*>& getSources() const noexcept { return sources; }
    /** Whether at least one output is connected. */
    bool hasConnection() const noexcept { return ! sources.empty(); }

    /** Graph side: appends a connected output (allocates; never while processing). */
    void addSource (const AudioOutput& source) { sources.push_back (&source); }
    /** Graph side: forgets every connection. */
    void clearSources() noexcept { sources.clear(); }

private:
    std::vector<const AudioOutput*> sources;
};
} // namespace tolvin
