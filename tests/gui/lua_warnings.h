#pragma once

#include "foundation/logging.h"
#include "tests/support/log_capture.h"

#include <string>
#include <vector>

namespace tolvin::test
{
/** The texts a capture recorded, in order; a text logged at any level other
    than warning is marked so that a comparison shows it. */
inline std::vector<std::string> warningTexts (const LogCapture& log)
{
    std::vector<std::string> result;
    for (const auto& line : log.lines())
        result.push_back (line.level == spdlog::level::warn ? line.text : "[not a warning] " + line.text);
    return result;
}

/** The text of a property value's format error. */
inline std::string formatErrorText (const std::string& path, const std::string& got, const std::string& expected)
{
    return "Format error in property assignment:\n" + path + "\nGot: '" + got + "'. Expected: " + expected;
}
} // namespace tolvin::test
