#pragma once

namespace tolvin
{
/** Whether the application is in the foreground: the foreground window is
    none or one of this process's, and some component has the keyboard focus
    or one of the application's windows says it is focused. Message thread only. */
bool isApplicationInForeground();
} // namespace tolvin
