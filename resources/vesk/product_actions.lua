-- vesk.product_actions: what a product's card offers and shows for the state
-- its node is in. Pure functions of the node's properties, so the pages and
-- their tests read the same rules.

local actions = {}

-- Job states during which the product takes no request: the card shows progress.
local busyJobs = {
    installPending = true, installing = true, uninstallPending = true, uninstalling = true,
}

-- Statuses of a product with something of it on disk, which may be uninstalled.
local installedStatuses = {
    upToDate = true, updateAvailable = true, contentAbsent = true, contentPartial = true, installPaused = true,
}

-- The label of productAction for each status that has work for it.
local actionLabels = {
    installAvailable = "Install",
    updateAvailable = "Update",
    installPaused = "Resume",
    contentAbsent = "Repair",
    contentPartial = "Repair",
}

-- The short word on the card's badge, and its tone ("good", "notice", "busy",
-- "problem" or "quiet"), for each status and job state.
local badges = {
    upToDate = { "Installed", "good" },
    installAvailable = { "Ready to install", "quiet" },
    updateAvailable = { "Update available", "notice" },
    freelyAvailable = { "Free", "notice" },
    noInstallAvailable = { "Not for this system", "quiet" },
    contentAbsent = { "Files missing", "problem" },
    contentPartial = { "Files missing", "problem" },
    installPaused = { "Paused", "notice" },
    installPending = { "Waiting", "busy" },
    installing = { "Installing", "busy" },
    uninstallPending = { "Waiting", "busy" },
    uninstalling = { "Uninstalling", "busy" },
    installFailed = { "Install failed", "problem" },
    uninstallFailed = { "Uninstall failed", "problem" },
}

-- Whether the product's job waits or runs.
function actions.isBusy (product)
    return busyJobs[product.installStatus or ""] == true
end

-- Whether something of the product is on disk.
function actions.isInstalled (product)
    return installedStatuses[product.productStatus or ""] == true
end

-- Whether the product's last job failed: "install" or "uninstall", else nil.
function actions.failedJob (product)
    local job = product.installStatus or ""
    if job == "installFailed" then
        return "install"
    elseif job == "uninstallFailed" then
        return "uninstall"
    end
    return nil
end

-- Whether the product's install failed only because its download broke off,
-- which the network's return may mend.
function actions.failedForTheNetwork (product)
    return product.installStatus == "installFailed" and product.errorCode == "Install_DownloadFail"
end

-- The buttons of the card, in order: a list of { label, call, primary }, where
-- call names the node's function ("productAction" or "productUninstall"), or
-- { label, url, primary } for a page to open in the browser.
function actions.buttonsOf (product)
    if actions.isBusy (product) then
        return {}
    end
    local status = product.productStatus or ""
    local failed = actions.failedJob (product)
    local buttons = {}
    -- An offer is not the account's yet: "Get" leads to the product's page,
    -- where it is bought or claimed; without a page there is nothing to offer.
    if status == "freelyAvailable" then
        local url = product.productUrl or ""
        if url ~= "" then
            buttons[1] = { label = "Get", url = url, primary = true }
        end
        return buttons
    end
    if failed == "install" then
        buttons[#buttons + 1] = { label = "Retry", call = "productAction", primary = true }
    elseif failed == "uninstall" then
        buttons[#buttons + 1] = { label = "Retry uninstall", call = "productUninstall", primary = true }
    elseif actionLabels[status] ~= nil then
        buttons[#buttons + 1] = { label = actionLabels[status], call = "productAction", primary = true }
    end
    if installedStatuses[status] and failed ~= "uninstall" then
        -- asks: the card asks before the files go.
        buttons[#buttons + 1] = { label = "Uninstall", call = "productUninstall", primary = false, asks = true }
    end
    return buttons
end

-- The badge's word and tone; nil for a product without status or job.
function actions.badgeOf (product)
    local badge = badges[product.installStatus or ""] or badges[product.productStatus or ""]
    if badge == nil then
        return nil
    end
    return badge[1], badge[2]
end

-- The sentence under the product's name: the job's while one runs, else the
-- status's; a transfer that the lost network holds up says so.
function actions.detailOf (product, offline)
    if offline and product.installStatus == "installing" then
        return "Waiting for the network"
    end
    local jobDetail = product.installDetail or ""
    if jobDetail ~= "" then
        return jobDetail
    end
    return product.productDetail or ""
end

return actions
