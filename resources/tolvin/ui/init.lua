-- tolvin.ui: the objects from which the GUI is built.

local object = require ("tolvin.object")

return {
    -- A rectangular container of other components; app.view is one.
    Frame = object.class ("Frame"),
}
