#pragma once

#include "foundation/aligned_new_delete_resource.h"

#include <cstdint>
#include <memory_resource>

namespace tolvin::pmr
{
/** Serves small blocks from per-size pools (8, 16, 32 ... bytes up to the
    largest pool block) in constant time, carving them from chunks it takes
    from the upstream resource; chunks grow geometrically so the upstream is
    asked rarely. Larger requests and alignments above 8 go to the upstream
    behind a 32-byte header. Chunks go back to the upstream only when the pool
    is destroyed. Not synchronised: one thread at a time. */
class unsynchronized_pool_resource final : public identity_equal_resource
{
public:
    /** Pools blocks up to options.largest_required_pool_block bytes (capped
        at size_limit; must not be 0) in chunks of at most
        options.max_blocks_per_chunk blocks (capped so a chunk stays within
        size_limit bytes). The upstream must outlive the pool. */
    explicit unsynchronized_pool_resource (const std::pmr::pool_options& options,
                                           std::pmr::memory_resource* upstream = get_default_resource());
    ~unsynchronized_pool_resource() override;

    /** The options after capping. */
    std::pmr::pool_options options() const noexcept;

    std::pmr::memory_resource* upstream_resource() const noexcept { return upstream; }

    unsynchronized_pool_resource (const unsynchronized_pool_resource&) = delete;
    unsynchronized_pool_resource& operator= (const unsynchronized_pool_resource&) = delete;

private:
    struct chunk
    {
        std::byte* data;
        std::uint32_t capacity;
        std::uint32_t handedOut;
    };

    struct free_block
    {
        free_block* next;
    };

    struct pool
    {
        pool (std::uint32_t size, std::pmr::memory_resource* upstream) : chunks (upstream), blockSize (size) {}

        std::pmr::vector<chunk> chunks;
        free_block* freeHead = nullptr;
        std::uint32_t blockSize;
    };

    struct oversized_header;

    void* do_allocate (std::size_t bytes, std::size_t alignment) override;
    void do_deallocate (void* pointer, std::size_t bytes, std::size_t alignment) override;

    bool isPooled (std::size_t bytes, std::size_t alignment) const noexcept;
    pool& poolFor (std::size_t bytes);
    void* allocateFrom (pool& p);
    void addChunk (pool& p);
    void* allocateOversized (std::size_t bytes, std::size_t alignment);
    void deallocateOversized (void* pointer);

    std::uint32_t maxBlocksPerChunk;
    std::size_t largestPoolBlock;
    std::pmr::memory_resource* upstream;
    std::pmr::vector<pool> pools;
    oversized_header* oversizedHead = nullptr;
};
} // namespace tolvin::pmr
