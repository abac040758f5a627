-- tolvin.ui.behavior: what the GUI does beyond drawing. The native part is put
-- into __internal by the runtime before the project script runs.

local behavior = { __internal = {} }
local internal = behavior.__internal

-- Starts dragging files out of the program, for example into another
-- application's window; they are offered for copying, never for moving. files
-- is a table whose values are paths, relative to the user directory or
-- absolute; every one must name an existing file inside the user directory
-- (links are followed). callback (no arguments) is called once the drag has
-- ended, a moment later and from the message loop. Returns true when the drag
-- started; a refused request is logged on "lua" and returns false.
function behavior.beginFileDragAndDrop (files, callback)
    return internal.beginFileDragAndDrop (files, callback)
end

return behavior
