-- tolvin.system: functions of the operating system. Their native parts are put
-- into __internal by the runtime before the project script runs.

local system = { __internal = {} }
local internal = system.__internal

-- Opens a URL in the default browser: http, https and app.tolvin URLs, and texts
-- without a scheme (opened as http). Other schemes are ignored.
function system.launchUrl (url)
    internal.launchUrl (url)
end

-- Seconds since 1970-01-01 00:00 UTC, with milliseconds as the fraction.
function system.time ()
    return internal.time ()
end

-- The local date and time: year, month, monthName, dayOfMonth, dayOfYear,
-- dayOfWeek (1 is Sunday), dayOfWeekName, hour, minute, second, millisecond.
function system.date ()
    return internal.date ()
end

return system
