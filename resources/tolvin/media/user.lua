-- tolvin.media.user: the user's own files, in the user directory. A path is
-- relative to the user directory or absolute, and must lie inside it: nothing
-- outside can be touched, and a link inside that leads out counts as outside.
-- Each function returns ok (boolean) and a message (string, empty on success).
-- After a change the content scanner looks at the user directory again. The
-- native part is put into __internal by the runtime before the project script
-- runs.

local user = { __internal = {} }
local internal = user.__internal

-- Whether a file (not a folder) exists at the path.
function user.exists (path)
    return internal.exists (path)
end

-- Moves a file to the trash. A missing file counts as deleted; a folder is
-- refused.
function user.deleteFile (path)
    return internal.deleteFile (path)
end

-- Deletes a folder with all it holds, for good. Links inside it are removed,
-- never what they lead to. A missing folder counts as deleted.
function user.deleteDirRecursively (path)
    return internal.deleteDirRecursively (path)
end

-- Moves or renames a file, making the folders above newPath when missing. An
-- existing file at newPath is refused; an empty folder there is replaced.
function user.moveFile (currentPath, newPath)
    return internal.moveFile (currentPath, newPath)
end

-- Lets the user pick files (title default "Import", patterns default "*.*",
-- several when allowMultiple is neither nil nor false) and copies them into
-- targetDirectory, a folder of the user directory or the user directory itself
-- (""), made when missing; a file already there is replaced. Returns at once.
-- Once the files are copied, onImported (paths) is called with their paths
-- relative to the user directory; after a failure, onError (message, paths)
-- with the paths of those copied. A cancelled dialog calls neither.
function user.importFilesWithDialog (targetDirectory, title, patterns, allowMultiple, onImported, onError)
    return internal.importFilesWithDialog (targetDirectory, title, patterns, allowMultiple, onImported, onError)
end

return user
