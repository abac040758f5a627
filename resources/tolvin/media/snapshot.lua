-- tolvin.media.snapshot: the script's state saved to a snapshot file and
-- restored from one. The native part is put into __internal by the runtime
-- before the project script runs.
--
-- A snapshot holds three values written by tolvin.object.serialize (so only
-- nil, booleans, numbers, strings and tables of them): the script's state, its
-- metadata and the project's name, companyName, bundleIdentifier and version.
-- Reading one never runs code from it. Restoring hands the state, the metadata,
-- the project info and the path to a loader (state, metadata, projectInfo,
-- path), which returns true when it applied them; without a loader
-- app.snapshot.apply is called.

local snapshot = { __internal = {} }
local internal = snapshot.__internal

-- Saves state and metadata to path, relative to the user directory (or an
-- absolute path inside it); an existing file is replaced only when overwrite is
-- true. A name ending in ".zsf" is stored packed. Returns ok and a message
-- (empty on success).
function snapshot.save (path, overwrite, state, metadata)
    return internal.save (path, overwrite, state, metadata)
end

-- Restores the snapshot at path, a resource name as the project finds its
-- files (packed or plain), through loader. Returns ok and a message.
function snapshot.load (path, loader)
    return internal.load (path, loader)
end

-- Asks the user where to save (title defaults to "Save"); the chosen name gets
-- extension (default ".lua") in place of its own, and the file is written with
-- state and metadata as they are when the user confirms. Returns at once;
-- failures are logged.
function snapshot.saveWithDialog (title, extension, state, metadata)
    internal.saveWithDialog (title, extension, state, metadata)
end

-- Asks the user for a snapshot file (title defaults to "Load", pattern to
-- "*.lua") and restores it through loader. Returns at once; failures are
-- logged.
function snapshot.loadWithDialog (title, pattern, loader)
    internal.loadWithDialog (title, pattern, loader)
end

return snapshot
