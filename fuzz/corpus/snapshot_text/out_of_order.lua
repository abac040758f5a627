--** Tolvin 
,--** Script state: **--s
--** Metadata: **--m
,--** Project info: **--p