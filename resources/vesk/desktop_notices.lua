-- vesk.desktop_notices: the desktop notifications of the window, each once a
-- run: a product's install that finished, an update of a product that became
-- available, and the program's own update offered. They go through
-- app.notifications (the notifications add-on); where the program has none,
-- nothing is shown.

local watch = require ("vesk.watch")

local notices = {}

-- What was already shown, by key.
local shown = {}

-- Shows one notification; tests replace it to record what is shown.
function notices.present (title, line1, line2)
    local notifications = app.notifications
    if notifications ~= nil and notifications.show ~= nil then
        notifications.show (title, line1, line2)
    end
end

local function once (key, title, line1, line2)
    if shown[key] then
        return
    end
    shown[key] = true
    notices.present (title, line1, line2 or "")
end

-- Follows one library product: its finished install and its available update.
local function follow (product)
    local lastJob = product.installStatus or ""
    local function check ()
        local name = product.name or ""
        local job = product.installStatus or ""
        if lastJob == "installing" and job == "" and product.productStatus == "upToDate" then
            once ("installed:" .. name, name .. " is installed", "It is ready to use.")
        end
        lastJob = job
        if product.productStatus == "updateAvailable" and job == "" then
            once ("update:" .. name, "Update for " .. name, "A new version is ready to install.")
        end
    end
    watch.on (product, "installStatus", check)
    watch.on (product, "productStatus", check)
    check ()
end

-- Starts following app.vesk: the library's products, also those a later list
-- brings, and the self-update.
function notices.follow (vesk)
    local followed = setmetatable ({}, { __mode = "k" })
    local function followNew ()
        local index = 1
        while vesk.library[index] ~= nil do
            local product = vesk.library[index]
            if not followed[product] then
                followed[product] = true
                follow (product)
            end
            index = index + 1
        end
    end
    watch.on (vesk.library, "productsChanged", followNew)
    followNew ()

    local function checkSelfUpdate ()
        if vesk.selfUpdate.installStatus == "updateAvailable" then
            once ("selfUpdate", "Tolvin Vesk update", "A new version of Tolvin Vesk is ready to install.")
        end
    end
    watch.on (vesk.selfUpdate, "installStatus", checkSelfUpdate)
    checkSelfUpdate ()
end

return notices
