/*
 * Forwards a check or an open to the weakly referenced finder; once that is gone, both still
 * return, with an error code or a null stream.
 */
#include "foundation/resource_reference.h"

namespace tolvin
{
std::error_code ResourceReference::check() const
{
    if (auto* liveFinder = finder.get())
        return liveFinder->exists (path);
    return std::make_error_code (std::errc::operation_canceled);
}

ResourceFinder::OpenedResource openProjectResource (const ResourceReference& reference)
{
    if (auto* liveFinder = reference.finder.get())
        return liveFinder->createInputStream (reference.path);
    return { reference.path, nullptr };
}
} // namespace tolvin
