/*
 * Reads a process's start time by walking the blank-separated fields of its /proc stat record. A
 * file that cannot be opened gives an empty record, which fails at the search for ')'.
 */
#include "helper/process_start_time.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace tolvin
{
std::optional<std::uint64_t> getProcessStartTime (pid_t processId)
{
    std::ifstream file ("/proc/" + std::to_string (processId) + "/stat");
    const std::string record { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };

    // Field 2, the command name in parentheses, may itself hold blanks and
    // parentheses, so the fields are counted from the last ')'.
    const auto nameEnd = record.rfind (')');
    if (nameEnd == std::string::npos)
        return std::nullopt;

    constexpr int startTimeField = 22;
    auto position = nameEnd + 1;
    // In "7 (a) b) S 1 ..." the last ')' makes S field 3. Each round but the last leaves position
    // on the blank after its field, so the loop ends on the first character of field 22.
    for (int field = 3; field <= startTimeField; ++field)
    {
        position = record.find_first_not_of (' ', position);
        if (position == std::string::npos)
            return std::nullopt;
        if (field < startTimeField)
            position = record.find (' ', position);
    }

    std::uint64_t startTime = 0;
    const auto* begin = record.data() + position;
    const auto* end = record.data() + record.size();
    const auto [next, error] = std::from_chars (begin, end, startTime);
    if (error != std::errc() || next == begin)
        return std::nullopt;
    return startTime;
}
} // namespace tolvin
