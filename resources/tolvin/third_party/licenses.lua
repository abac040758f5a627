-- tolvin.third_party.licenses: the licence notices of the open-source
-- components the program contains. The native part is put into __internal by
-- the runtime before the project script runs.

local licenses = { __internal = {} }
local internal = licenses.__internal

-- Opens a window that lists each component's name, web address and licence
-- notice, and returns at once (nothing). The window keeps the program's input
-- until it is closed (Escape closes it); each call opens another.
function licenses.showWindow ()
    internal.showWindow ()
end

return licenses
