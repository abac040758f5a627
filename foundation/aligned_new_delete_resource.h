#pragma once

#include "foundation/identity_equal_resource.h"

namespace tolvin::pmr
{
/** Serves every request from the aligned global operator new and returns it
    with the matching sized aligned delete; as thread-safe as the global heap. */
class aligned_new_delete_resource final : public identity_equal_resource
{
public:
    /** The one instance of the process. */
    static aligned_new_delete_resource& instance() noexcept;

private:
    friend union never_destroyed_resource;
    constexpr aligned_new_delete_resource() noexcept = default;

    void* do_allocate (std::size_t bytes, std::size_t alignment) override;
    void do_deallocate (void* pointer, std::size_t bytes, std::size_t alignment) override;
};

/** The resource that resources and containers built without an upstream use:
    the aligned new/delete resource. */
std::pmr::memory_resource* get_default_resource() noexcept;
} // namespace tolvin::pmr
