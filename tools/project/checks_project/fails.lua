error ("this project script fails on purpose")
