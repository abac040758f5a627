-- tolvin.audio: the objects of the audio engine's tree.

local object = require ("tolvin.object")

return {
    -- The project's audio graph, app.audio.
    AudioGraph = object.class ("AudioGraph"),
}
