#pragma once

#include "foundation/request_key.h"
#include "foundation/resource_reference.h"

#include <memory>

namespace tolvin::test
{
/** A request for a number, read through a resource. */
struct NumberRequest
{
    ResourceReference resource;
    int id = 0;
};

/** A real-time cache of the tests: loads a resource into its request's id; a
    resource whose text is "fail" loads nothing. */
struct NumberCache
{
    using Request = NumberRequest;
    using Value = int;

    static constexpr const char* accessErrorFormat = "Number '{}' could not be accessed: {}";

    static std::uint64_t getKey (const Request& r) noexcept
    {
        return RequestKey::fromText (r.resource.path).with (r.id).get();
    }
    static const ResourceReference& getResource (const Request& r) noexcept { return r.resource; }

    static std::shared_ptr<int> load (const Request& r)
    {
        auto opened = openProjectResource (r.resource);
        if (opened.stream == nullptr || opened.stream->readEntireStreamAsString() == "fail")
            return nullptr;
        return std::make_shared<int> (r.id);
    }
};
} // namespace tolvin::test
