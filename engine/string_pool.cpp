/*
 * Looks the text up without building a string and copies it on a miss.
 */
#include "engine/string_pool.h"

namespace tolvin
{
const char* StringPool::intern (std::string_view text)
{
    if (const auto found = texts.find (text); found != texts.end())
        return found->c_str();
    return texts.emplace (text).first->c_str();
}
} // namespace tolvin
