-- tolvin.object.serialize: Lua values as text and back, for snapshots and the
-- metadata of content files.
--
-- objectToString (value) writes nil, booleans, numbers, strings and tables of
-- them as a Lua constructor, with keys in a fixed order so equal values give
-- equal texts. stringToObject (text) reads such a text back with a parser of its
-- own: it never compiles or runs the text, so a file cannot run code. It returns
-- the value, or nil and a message when the text is not a plain value.

local serialize = {}

-- Deeper nesting is refused both ways, long before Lua's own limits.
local maxDepth = 200

local format, char, sub, find, match = string.format, string.char, string.sub, string.find, string.match
local concat, sort = table.concat, table.sort
local mathType, huge = math.type, math.huge

local keywords = {}
for word in ([[and break do else elseif end false for function goto if in
               local nil not or repeat return then true until while]]):gmatch ("%a+") do
    keywords[word] = true
end

---------------------------------------------------------------------------
-- Writing

local function numberToString (value)
    if mathType (value) == "integer" then
        return format ("%d", value)
    elseif value ~= value then
        return "(0/0)"
    elseif value == huge then
        return "math.huge"
    elseif value == -huge then
        return "-math.huge"
    end
    -- The shortest text that reads back as the same float, always with a float's form.
    local text
    for digits = 15, 17 do
        text = format ("%." .. digits .. "g", value)
        if tonumber (text) == value then
            break
        end
    end
    if not find (text, "[%.eEn]") then
        text = text .. ".0"
    end
    return text
end

-- Keys in a fixed order: booleans, then numbers, then strings, each by value.
local keyKindOrder = { boolean = 1, number = 2, string = 3 }

-- Booleans, strings and numbers other than NaN: the keys that have a text form.
local function isPlainKey (key)
    return keyKindOrder[type (key)] ~= nil and key == key
end

local function keyBefore (a, b)
    local kindA, kindB = keyKindOrder[type (a)], keyKindOrder[type (b)]
    if kindA ~= kindB then
        return kindA < kindB
    elseif type (a) == "boolean" then
        return not a and b
    end
    return a < b
end

local writeValue

local function writeKey (key, out, path)
    if type (key) == "string" and match (key, "^[%a_][%w_]*$") and not keywords[key] then
        out[#out + 1] = key
    else
        out[#out + 1] = "["
        writeValue (key, out, path, 0)
        out[#out + 1] = "]"
    end
    out[#out + 1] = " = "
end

local function writeTable (value, out, path, depth)
    if path[value] then
        error ("can't serialize a table that contains itself", 0)
    end
    if depth >= maxDepth then
        error ("can't serialize tables nested more than " .. maxDepth .. " levels deep", 0)
    end
    path[value] = true

    -- The sequence 1..n first, without keys; every other key in order.
    local count = 0
    while rawget (value, count + 1) ~= nil do
        count = count + 1
    end
    local keys = {}
    for key in next, value do
        local isSequence = mathType (key) == "integer" and key >= 1 and key <= count
        if not isSequence then
            if not isPlainKey (key) then
                error ("can't serialize a table key of type " .. type (key), 0)
            end
            keys[#keys + 1] = key
        end
    end
    sort (keys, keyBefore)

    out[#out + 1] = "{"
    local first = true
    local function separate ()
        if not first then
            out[#out + 1] = ", "
        end
        first = false
    end
    for i = 1, count do
        separate ()
        writeValue (rawget (value, i), out, path, depth + 1)
    end
    for _, key in ipairs (keys) do
        separate ()
        writeKey (key, out, path)
        writeValue (rawget (value, key), out, path, depth + 1)
    end
    out[#out + 1] = "}"

    path[value] = nil
end

writeValue = function (value, out, path, depth)
    local kind = type (value)
    if kind == "nil" or kind == "boolean" then
        out[#out + 1] = tostring (value)
    elseif kind == "number" then
        out[#out + 1] = numberToString (value)
    elseif kind == "string" then
        out[#out + 1] = format ("%q", value)
    elseif kind == "table" then
        writeTable (value, out, path, depth)
    else
        error ("can't serialize a value of type " .. kind, 0)
    end
end

-- The text form of value; raises an error for functions, userdata, threads and
-- tables that contain themselves.
function serialize.objectToString (value)
    local out = {}
    writeValue (value, out, {}, 0)
    return concat (out)
end

---------------------------------------------------------------------------
-- Reading: a parser of plain constructors, which never hands the text to Lua.

local Reader = {}
Reader.__index = Reader

-- Raises a reading error; stringToObject turns it into nil and the message.
function Reader:fail (message)
    error ({ message = format ("%s at position %d", message, self.position) }, 0)
end

-- Skips white space and comments (-- line and --[[ block ]]).
function Reader:skipSpace ()
    while true do
        local _, last = find (self.text, "^%s+", self.position)
        if last then
            self.position = last + 1
        end
        if sub (self.text, self.position, self.position + 1) ~= "--" then
            return
        end
        self.position = self.position + 2
        if not self:skipLongBracket () then
            local newline = find (self.text, "\n", self.position, true)
            self.position = newline and newline + 1 or #self.text + 1
        end
    end
end

-- Reads a long bracket [[...]] or [==[...]==] at the position, if there is one.
function Reader:readLongBracket ()
    local open = match (self.text, "^%[=*%[", self.position)
    if not open then
        return nil
    end
    local close = "]" .. string.rep ("=", #open - 2) .. "]"
    local startOfText = self.position + #open
    local first, last = find (self.text, close, startOfText, true)
    if not first then
        self:fail ("unfinished long string")
    end
    self.position = last + 1
    local text = sub (self.text, startOfText, first - 1)
    -- A line break right after the opening bracket is not part of the text.
    return (text:gsub ("^\r?\n", ""))
end

function Reader:skipLongBracket ()
    return self:readLongBracket () ~= nil
end

local simpleEscapes = {
    a = "\a", b = "\b", f = "\f", n = "\n", r = "\r", t = "\t", v = "\v",
    ["\\"] = "\\", ['"'] = '"', ["'"] = "'", ["\n"] = "\n", ["\r"] = "\n",
}

-- The largest code point a \u{...} escape may name, as in Lua's own strings.
local maxEscapedCode = 0x7FFFFFFF

-- UTF-8 bytes of a code point up to maxEscapedCode, in up to six bytes as
-- utf8.char writes them (the utf8 library is not opened in our states).
local function utf8Bytes (code)
    if code < 0x80 then
        return char (code)
    end
    local continuation = {}
    local firstByteRoom = 0x3F -- the largest value the first byte still holds
    repeat
        continuation[#continuation + 1] = char (0x80 | (code & 0x3F))
        code = code >> 6
        firstByteRoom = firstByteRoom >> 1
    until code <= firstByteRoom
    return char (((~firstByteRoom << 1) & 0xFF) | code) .. concat (continuation):reverse ()
end

function Reader:readEscape (parts)
    local text, position = self.text, self.position
    local c = sub (text, position, position)
    if simpleEscapes[c] then
        parts[#parts + 1] = simpleEscapes[c]
        -- "\" followed by CR LF or LF CR is one line break.
        local pair = sub (text, position, position + 1)
        self.position = position + ((pair == "\r\n" or pair == "\n\r") and 2 or 1)
    elseif c == "x" then
        local hex = match (text, "^%x%x", position + 1)
        if not hex then
            self:fail ("hexadecimal digits expected")
        end
        parts[#parts + 1] = char (tonumber (hex, 16))
        self.position = position + 3
    elseif c == "z" then
        local _, last = find (text, "^%s*", position + 1)
        self.position = last + 1
    elseif match (c, "%d") then
        local digits = match (text, "^%d%d?%d?", position)
        local code = tonumber (digits)
        if code > 255 then
            self:fail ("decimal escape too large")
        end
        parts[#parts + 1] = char (code)
        self.position = position + #digits
    elseif c == "u" then
        local hex = match (text, "^{(%x+)}", position + 1)
        if not hex then
            self:fail ("bad UTF-8 escape")
        end
        -- Leading zeros may be any number; the rest must fit tonumber's 64 bits.
        local significant = match (hex, "^0*(.*)")
        local code = #significant <= 8 and tonumber ("0" .. significant, 16)
        if not code or code > maxEscapedCode then
            self:fail ("UTF-8 value too large")
        end
        parts[#parts + 1] = utf8Bytes (code)
        self.position = position + #hex + 3
    else
        self:fail ("invalid escape sequence")
    end
end

function Reader:readQuotedString (quote)
    local text = self.text
    local parts = {}
    self.position = self.position + 1
    while true do
        local first = find (text, "[\\\n\r" .. quote .. "]", self.position)
        if not first then
            self:fail ("unfinished string")
        end
        parts[#parts + 1] = sub (text, self.position, first - 1)
        local c = sub (text, first, first)
        self.position = first + 1
        if c == quote then
            return concat (parts)
        elseif c == "\\" then
            self:readEscape (parts)
        else
            self:fail ("unfinished string")
        end
    end
end

-- The words that stand for values, tried in this order.
local namedValues = {
    { "true", true }, { "false", false }, { "nil", nil },
    { "math.huge", huge }, { "-math.huge", -huge }, { "(0/0)", 0 / 0 }, { "-(0/0)", 0 / 0 },
}

-- The last position of an anchored match of pattern at position, or position - 1
-- when it does not match.
local function matchEnd (text, pattern, position)
    local _, last = find (text, pattern, position)
    return last or position - 1
end

-- A number: sign, then hexadecimal digits and points with an optional binary
-- exponent, or decimal digits around an optional point with an optional
-- exponent. Each part is matched once, so a long run of digits reads in linear time.
function Reader:readNumber ()
    local text, position = self.text, self.position
    local last = matchEnd (text, "^%-", position)
    if find (text, "^0[xX]", last + 1) then
        last = matchEnd (text, "^0[xX][%x%.]*", last + 1)
        last = matchEnd (text, "^[pP][-+]?%d+", last + 1)
    else
        last = matchEnd (text, "^%d*%.?%d*", last + 1)
        last = matchEnd (text, "^[eE][-+]?%d+", last + 1)
    end
    local value = tonumber (sub (text, position, last))
    if value == nil or find (text, "^[%w_%.]", last + 1) then
        self:fail ("malformed number")
    end
    self.position = last + 1
    return value
end

function Reader:readTable (depth)
    if depth >= maxDepth then
        self:fail ("tables nested more than " .. maxDepth .. " levels deep")
    end
    local result = {}
    local nextIndex = 1
    self.position = self.position + 1
    while true do
        self:skipSpace ()
        local c = sub (self.text, self.position, self.position)
        if c == "}" then
            self.position = self.position + 1
            return result
        end

        local key, hasKey
        local name = match (self.text, "^[%a_][%w_]*", self.position)
        if c == "[" and not match (self.text, "^%[=*%[", self.position) then
            hasKey = true
            self.position = self.position + 1
            self:skipSpace ()
            key = self:readValue (depth + 1)
            if not isPlainKey (key) then
                -- A table key would make a value that has no text form.
                self:fail ("table index is nil, NaN or a table")
            end
            self:skipSpace ()
            self:expect ("]")
            self:skipSpace ()
            self:expect ("=")
        elseif name and not keywords[name] and match (self.text, "^[%a_][%w_]*%s*=", self.position)
            and not match (self.text, "^[%a_][%w_]*%s*==", self.position) then
            key, hasKey = name, true
            self.position = self.position + #name
            self:skipSpace ()
            self:expect ("=")
        end

        self:skipSpace ()
        local value = self:readValue (depth + 1)
        if not hasKey then
            result[nextIndex] = value
            nextIndex = nextIndex + 1
        else
            result[key] = value
        end

        self:skipSpace ()
        c = sub (self.text, self.position, self.position)
        if c == "," or c == ";" then
            self.position = self.position + 1
        elseif c ~= "}" then
            self:fail ("'}' expected")
        end
    end
end

function Reader:expect (token)
    if sub (self.text, self.position, self.position + #token - 1) ~= token then
        self:fail ("'" .. token .. "' expected")
    end
    self.position = self.position + #token
end

function Reader:readValue (depth)
    local text, position = self.text, self.position
    local c = sub (text, position, position)
    if c == "{" then
        return self:readTable (depth)
    elseif c == '"' or c == "'" then
        return self:readQuotedString (c)
    elseif c == "[" then
        local value = self:readLongBracket ()
        if value == nil then
            self:fail ("value expected")
        end
        return value
    end
    for _, named in ipairs (namedValues) do
        local word = named[1]
        if sub (text, position, position + #word - 1) == word
            and not match (sub (text, position + #word, position + #word), "[%w_%.]") then
            self.position = position + #word
            return named[2]
        end
    end
    if match (c, "[%d%.%-]") then
        return self:readNumber ()
    end
    self:fail ("value expected")
end

-- The value written in text, or nil and a message when text is not a plain value.
function serialize.stringToObject (text)
    if type (text) ~= "string" then
        return nil, "text expected, got " .. type (text)
    end
    local reader = setmetatable ({ text = text, position = 1 }, Reader)
    local ok, result = pcall (function ()
        reader:skipSpace ()
        local value = reader:readValue (0)
        reader:skipSpace ()
        if reader.position <= #text then
            reader:fail ("unexpected text after the value")
        end
        return value
    end)
    if ok then
        return result
    elseif type (result) == "table" then
        return nil, result.message
    end
    -- Anything else is a fault of the reader itself, not of the text.
    error (result, 0)
end

return serialize
