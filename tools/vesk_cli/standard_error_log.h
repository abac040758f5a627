#pragma once

namespace tolvin::vesk_cli
{
/** Sends the warnings and errors of the "general" logger to standard error as well. */
void sendWarningsToStandardError();
} // namespace tolvin::vesk_cli
