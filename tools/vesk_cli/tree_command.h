#pragma once

#include <span>
#include <string_view>

namespace tolvin::vesk_cli
{
/** Hands the product manager's Lua add-on to a headless Lua runtime, as the
    program does, waits for the user controller's silent sign-in, refreshes
    the library and the discover list from Lua and waits for the first
    self-update check and the pictures, then prints the app.vesk subtree: a
    node a line, each property below it as `name = value`. With "--call
    productAction BUNDLE" it calls that library product's productAction from
    Lua instead and prints the product's installStatus and installDetail at
    each change until its job has ended (exit 0 once up to date). */
int printVeskTree (std::span<const std::string_view> arguments);
} // namespace tolvin::vesk_cli
