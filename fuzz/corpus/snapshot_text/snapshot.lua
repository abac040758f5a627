--** Tolvin snapshot 0.7.6 **--
--** Metadata: **--
{ title = "m" }

,--** Project info: **--
{ bundleIdentifier = "app.tolvin.Test", companyName = "Tolvin Makers", name = "Café", version = "1.2.3" }

,--** Script state: **--
{ n = 1, list = { 1, 2, 3 } }
