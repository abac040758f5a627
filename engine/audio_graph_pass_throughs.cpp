#include "engine/audio_graph.h"

#include "engine/channel_utility_nodes.h"

#include <algorithm>

namespace tolvin
{
/** One pass-through while it is bypassed: what feeds it and what it feeds,
    pass-throughs apart from real ports. */
struct AudioGraph::PassThroughRecord
{
    juce::String name;
    AudioProcessorNode* node = nullptr;
    /** Outputs feeding it that are not pass-throughs. */
    std::vector<PortReference> sources;
    /** Audio inputs or modulation parameters it feeds that are not pass-throughs. */
    std::vector<PortReference> destinations;
    std::set<PassThroughRecord*> upstream;
    std::set<PassThroughRecord*> downstream;
};

namespace
{
    /** The records by node, held in name order so that every preparation bypasses alike. */
    class PassThroughRecords
    {
    public:
        using Record = AudioGraph::PassThroughRecord;

        /** Takes every pass-through out of the name map into a record. */
        explicit PassThroughRecords (AudioGraph::Topology& topology)
        {
            for (auto entry = topology.nodes.begin(); entry != topology.nodes.end();)
            {
                if (dynamic_cast<PassThru*> (entry->second) != nullptr)
                {
                    records.push_back (
                        std::make_unique<Record> (Record { entry->first, entry->second, {}, {}, {}, {} }));
                    entry = topology.nodes.erase (entry);
                }
                else
                {
                    ++entry;
                }
            }

            std::sort (records.begin(), records.end(),
                       [] (const auto& a, const auto& b) { return a->name.compare (b->name) < 0; });
            for (const auto& record : records)
                byNode.emplace (record->node, record.get());
        }

        Record* find (const AudioProcessorNode* node) const
        {
            const auto found = byNode.find (node);
            return found == byNode.end() ? nullptr : found->second;
        }

        const std::vector<std::unique_ptr<Record>>& all() const noexcept { return records; }

    private:
        std::vector<std::unique_ptr<Record>> records;
        std::unordered_map<const AudioProcessorNode*, Record*> byNode;
    };

    /** Moves the connections touching pass-throughs out of the set into the records. */
    void sortOut (AudioGraph::ConnectionSet& connections, const PassThroughRecords& records)
    {
        for (auto connection = connections.begin(); connection != connections.end();)
        {
            auto* from = records.find (connection->source.node);
            auto* to = records.find (connection->destination.node);

            if (from == nullptr && to == nullptr)
            {
                ++connection;
                continue;
            }

            // A pass-through feeding itself joins nothing to anything; the loop is dropped.
            if (from != nullptr && to != nullptr && from != to)
            {
                to->upstream.insert (from);
                from->downstream.insert (to);
            }
            else if (from != nullptr && to == nullptr)
            {
                from->destinations.push_back (connection->destination);
            }
            else if (to != nullptr && from == nullptr)
            {
                to->sources.push_back (connection->source);
            }

            connection = connections.erase (connection);
        }
    }

    template <typename Item>
    void append (std::vector<Item>& list, const std::vector<Item>& items)
    {
        list.insert (list.end(), items.begin(), items.end());
    }

    /** Adds the records to the set, leaving out the set's own record. */
    void merge (std::set<AudioGraph::PassThroughRecord*>& into, const std::set<AudioGraph::PassThroughRecord*>& records,
                const AudioGraph::PassThroughRecord* owner)
    {
        for (auto* record : records)
            if (record != owner)
                into.insert (record);
    }
} // namespace

AudioGraph::Topology AudioGraph::removePassThroughs (Topology topology)
{
    const PassThroughRecords records (topology);
    sortOut (topology.audio, records);
    sortOut (topology.modulation, records);

    for (const auto& owned : records.all())
    {
        auto& record = *owned;

        for (const auto& destination : record.destinations)
        {
            auto& kindSet =
                dynamic_cast<AudioInput*> (destination.port) != nullptr ? topology.audio : topology.modulation;
            for (const auto& source : record.sources)
            {
                if (kindSet.insert ({ source, destination }).second)
                    continue;

                // Bypassing would merge two equal connections and lose a doubled signal: keep the junction.
                topology.nodes.emplace (record.name, record.node);
                topology.audio.insert ({ source, makePortReference (record.name, *record.node, ids::audioIn) });
                kindSet.insert ({ makePortReference (record.name, *record.node, ids::audioOut), destination });
            }
        }

        for (auto* upstream : record.upstream)
        {
            upstream->downstream.erase (&record);
            merge (upstream->downstream, record.downstream, upstream);
            append (upstream->destinations, record.destinations);
        }

        for (auto* downstream : record.downstream)
        {
            downstream->upstream.erase (&record);
            merge (downstream->upstream, record.upstream, downstream);
            append (downstream->sources, record.sources);
        }
    }

    return topology;
}
} // namespace tolvin
