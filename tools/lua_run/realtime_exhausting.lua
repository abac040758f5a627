-- Run by tolvin-lua-run --realtime with a small arena: fills it until Lua runs out of memory.
local kept = {}
for i = 1, 1e9 do
    kept[i] = "entry " .. i
end
