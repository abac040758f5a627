-- Declares an output and no callbacks.
return { outputs = { eventsOut = {} } }
