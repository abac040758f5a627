-- tolvin.audio: the objects of the audio engine's tree.

local object = require ("tolvin.object")

return {
    -- The project's audio graph, app.audio; also a nested graph inside one,
    -- whose node names get the graph's name and a dot in front.
    AudioGraph = object.class ("AudioGraph"),
    -- A processing node: nodeType names its class, the key under which the
    -- graph holds it names the node (Node { nodeType = "Offset" }).
    Node = object.class ("Node"),
    -- A connection from the port path "from" to the port path "to", each the
    -- node's name, a dot and the port's name, or a bus name
    -- (Cable { from = "osc.audioOut", to = "out" }).
    Cable = object.class ("Cable"),
}
