#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Checks a file's code signature with the program's trust folder and prints
    "signed by NAME", or "kind N: WHAT" with the failure's detail. */
int printSignatureCheck (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
