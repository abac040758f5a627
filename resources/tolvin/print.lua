-- tolvin.print: print and warn of scripts log on the "lua" logger, at info and
-- warning level. Arguments are written as tostring does, separated by tabs. The
-- native functions take the script position two call levels up, which is the
-- caller of these wrappers, so they must call them directly (never as a tail call).

local logInfo, logWarning = __tolvin_print, __tolvin_warn
local concat, pack = table.concat, table.pack

local function join (...)
    local values = pack (...)
    for i = 1, values.n do
        values[i] = tostring (values[i])
    end
    return concat (values, "\t", 1, values.n)
end

function print (...)
    logInfo (join (...))
end

function warn (...)
    logWarning (join (...))
end

return { print = print, warn = warn }
