--** tolvin snapshot **--
--** Metadata: **--
{}
