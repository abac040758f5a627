-- a line comment
{ --[[ block ]] 1, --[==[ long
block ]==] 2 -- tail
}