-- tolvin.engine.config: checks a project configuration before the engine reads
-- it. The engine quietly takes defaults for values of the wrong type; verify
-- names those mistakes instead. It raises one error that lists every problem,
-- and returns nothing when there is none.

local format, concat = string.format, table.concat

local stringKeys = { "root", "name", "companyName", "bundleIdentifier", "version" }

-- Application user model ids and preference file names need a reverse-domain
-- identifier of at least three parts.
local minimumBundleParts = 3

local function isBundleIdentifier (text)
    local parts = 0
    for part in (text .. "."):gmatch ("([^.]*)%.") do
        if part == "" then
            return false
        end
        parts = parts + 1
    end
    return parts >= minimumBundleParts
end

local function checkType (problems, config, key, expected)
    local value = config[key]
    if value ~= nil and type (value) ~= expected then
        problems[#problems + 1] = format ("'%s' must be a %s, got: %s", key, expected, type (value))
        return false
    end
    return value ~= nil
end

local function checkFactoryContent (problems, list)
    for i = 1, #list do
        if type (list[i]) ~= "string" then
            problems[#problems + 1] = format ("'factoryContent' element %d must be a string, got: %s", i,
                                              type (list[i]))
        end
    end
end

local function verify (config)
    local problems = {}
    for _, key in ipairs (stringKeys) do
        checkType (problems, config, key, "string")
    end
    local bundleIdentifier = config.bundleIdentifier
    if type (bundleIdentifier) == "string" and not isBundleIdentifier (bundleIdentifier) then
        problems[#problems + 1] = format ("'bundleIdentifier' needs at least %d dot-separated parts, got: '%s'",
                                          minimumBundleParts, bundleIdentifier)
    end
    checkType (problems, config, "isSynth", "boolean")
    checkType (problems, config, "audioIO", "table")
    if checkType (problems, config, "factoryContent", "table") then
        checkFactoryContent (problems, config.factoryContent)
    end

    if #problems > 0 then
        error ("Project config: " .. concat (problems, "; "), 0)
    end
end

return { verify = verify }
