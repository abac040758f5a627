#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Binds the product manager's tree controllers to app.vesk of a headless Lua
    runtime, signs in through the user controller, waits for one refresh of
    the library and of the discover list and for their pictures, and prints
    the app.vesk subtree: a node a line, each property below it as
    `name = value`. With "--call productAction BUNDLE" it calls that library
    product's productAction from Lua instead and prints the product's
    installStatus and installDetail at each change until its job has ended
    (exit 0 once up to date). */
int printVeskTree (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
