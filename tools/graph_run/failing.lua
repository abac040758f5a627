-- A script that stops with an error before it sets up any audio.
error ("this script fails")
