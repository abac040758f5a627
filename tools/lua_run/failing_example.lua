-- A script whose error ends the load: tolvin-lua-run then exits with a failure.
app.view = require ("tolvin.ui").Frame {}
error ("this script fails on purpose")
