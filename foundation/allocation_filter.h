#pragma once

#include "foundation/data_tree_fifo.h"

namespace tolvin
{
/** Warns on the "lua" logger about changes arriving from a real-time copy
    that allocated there: an added tree, or a property the main tree does not
    have yet. Every message passes. Hang it on the main tree's incoming list;
    message thread only. */
class AllocationFilter final : public DataTreeFIFO::MessageFilter
{
public:
    std::optional<DataTreeMessage> filter (const DataTreeMessage& message, const DataTree& mainTree) override;

    /** While set, nothing is reported (the owner's own preparation allocates by design). */
    void setSuppressed (bool shouldBeSuppressed) noexcept { suppressed = shouldBeSuppressed; }
    bool isSuppressed() const noexcept { return suppressed; }

private:
    bool suppressed = false;
};
} // namespace tolvin
