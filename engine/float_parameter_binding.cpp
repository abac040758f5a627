/*
 * Decides once, at construction, between the range and the list binding; a later change to
 * "exposed" does not switch kinds.
 */
#include "engine/float_parameter_binding.h"

#include "foundation/identifiers.h"

namespace tolvin
{
namespace
{
    // Neither kind can be copied or moved, so each return builds the variant in place and copy
    // elision makes that object the member itself.
    FloatParameterBinding::Kinds makeKind (const DataTree& target, UniqueFunction<void()> callback)
    {
        if (target.hasProperty (ids::exposed))
            return FloatParameterBinding::Kinds (std::in_place_index<1>, target, std::move (callback));

        return FloatParameterBinding::Kinds (std::in_place_index<0>, target, std::move (callback));
    }
} // namespace

FloatParameterBinding::FloatParameterBinding (const DataTree& target, UniqueFunction<void()> callback)
    : binding (makeKind (target, std::move (callback)))
{
}
} // namespace tolvin
