--** Tolvin 9 **--

--** Metadata: **--  

{}


,--** Project info: **--

 {}
,--** Script state: **--

