#include "engine/engine_environment_view.h"

#include "engine/engine_environment.h"

#include <stdexcept>

namespace tolvin
{
LuaRealtime& EngineEnvironmentView::getLuaRealtime (const ResourceFinder& finder) const
{
    if (environment == nullptr)
        throw std::logic_error ("No engine environment: the real-time Lua state needs one.");
    return environment->getLuaRealtime (finder);
}
} // namespace tolvin
