-- Run by tolvin-lua-run --realtime: print and warn go through the lock-free logger.
print ("hello from the real-time state", 42)
warn ("careful")
local sum = 0
for i = 1, 100 do
    sum = sum + i
end
print ("sum " .. sum)
