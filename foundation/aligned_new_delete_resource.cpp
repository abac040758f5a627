#include "foundation/aligned_new_delete_resource.h"

#include <new>

namespace tolvin::pmr
{
// Built at compile time and never destroyed, so that containers torn down
// late in the process's exit can still return their memory through it.
union never_destroyed_resource
{
    constexpr never_destroyed_resource() noexcept : resource() {}
    ~never_destroyed_resource() {}

    aligned_new_delete_resource resource;
};

namespace
{
    constinit never_destroyed_resource defaultResource;
} // namespace

aligned_new_delete_resource& aligned_new_delete_resource::instance() noexcept
{
    return defaultResource.resource;
}

void* aligned_new_delete_resource::do_allocate (std::size_t bytes, std::size_t alignment)
{
    return ::operator new (bytes, std::align_val_t { alignment });
}

void aligned_new_delete_resource::do_deallocate (void* pointer, std::size_t, std::size_t alignment)
{
    // The unsized form: clang declares the sized one only with -fsized-deallocation.
    ::operator delete (pointer, std::align_val_t { alignment });
}

std::pmr::memory_resource* get_default_resource() noexcept
{
    return &aligned_new_delete_resource::instance();
}
} // namespace tolvin::pmr
