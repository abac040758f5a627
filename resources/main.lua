-- Tolvin Vesk's window: the sign-in view while no one is signed in, else the
-- header with its three pages (Library, Discover, Settings) below the banners
-- of the whole program. Everything follows app.vesk, which the product
-- manager's add-on fills and keeps current; each part is built again when
-- what it shows changes. The window's natural size is 1000 × 680; when the
-- display holds less, app.windowSizeRestricted lays everything out again at
-- the size the window got.
local ui = require ("tolvin.ui")
local style = require ("vesk.style")
local watch = require ("vesk.watch")
local header = require ("vesk.header")
local banners = require ("vesk.banners")
local signInView = require ("vesk.sign_in_view")
local actions = require ("vesk.product_actions")
local desktopNotices = require ("vesk.desktop_notices")

local pages = {
    library = require ("vesk.library_page"),
    discover = require ("vesk.discover_page"),
    settings = require ("vesk.settings_page"),
}

-- The product manager plays no audio.
app.audio = require ("tolvin.audio").AudioGraph {}

local vesk = app.vesk
local user = vesk.user

local window = {
    width = style.naturalWidth,
    height = style.naturalHeight,
    page = "library",
    -- Whether the browser was opened for a sign-in that has not come back yet.
    waitingForBrowser = false,
    -- Whether the person pressed "Sign in" since the window last showed the pages.
    signInAsked = false,
}
-- Closed whenever the page is built again.
local pageScope = watch.scope ()

app.view = ui.Frame {
    width = window.width, height = window.height,
    backgroundColor = style.colours.window,
    gridColumns = 1,
}

-- The sign-in view's state for the user node.
local function signInState ()
    if user.status == "refreshing" then
        return "signingIn"
    end
    if window.waitingForBrowser then
        return "waiting"
    end
    local code = user.errorCode or ""
    if code == "Auth_Cancelled" then
        return "cancelled"
    end
    -- The saved sign-in that the service no longer takes, at start or at a
    -- refresh: nothing the person did failed, they simply sign in again.
    if code == "Auth_AuthenticationFailed" and not window.signInAsked then
        return "signInAgain"
    end
    if code ~= "" then
        return "failed"
    end
    return "signedOut"
end

local rebuild

local function showSignIn ()
    app.view.gridRows = { "1ratio" }
    app.view.header, app.view.banners, app.view.page = nil, nil, nil
    pageScope:close ()
    local view = signInView.build {
        vesk = vesk, width = window.width, height = window.height,
        state = signInState (), errorCode = user.errorCode,
        onSignIn = function ()
            window.waitingForBrowser = true
            window.signInAsked = true
            user.login ()
            rebuild ()
        end,
        onCancel = function ()
            window.waitingForBrowser = false
            rebuild ()
        end,
    }
    view.gridRow, view.gridColumn = 1, 1
    app.view.signIn = view
end

local function showPages ()
    app.view.signIn = nil
    local bar, barHeight = banners.build { vesk = vesk, width = window.width }
    app.view.gridRows = { header.height, barHeight, "1ratio" }

    local top = header.build {
        vesk = vesk, width = window.width, page = window.page,
        onNavigate = function (key)
            window.page = key
            rebuild ()
        end,
        onSignOut = function () user.logout () end,
    }
    top.gridRow, top.gridColumn = 1, 1
    app.view.header = top

    if bar then
        bar.gridRow, bar.gridColumn = 2, 1
    end
    app.view.banners = bar

    pageScope:close ()
    local page = pages[window.page].build {
        vesk = vesk, width = window.width, height = window.height - header.height - barHeight, watch = pageScope,
    }
    page.gridRow, page.gridColumn = 3, 1
    app.view.page = page
end

function rebuild ()
    if user.status == "loggedIn" then
        window.waitingForBrowser = false
        window.signInAsked = false
        showPages ()
    else
        showSignIn ()
    end
end

-- Only the banners change with the lists' errors and the self-update; the
-- page keeps its state and takes the height its grid row gets.
local function rebuildBanners ()
    if user.status ~= "loggedIn" then
        return
    end
    local bar, barHeight = banners.build { vesk = vesk, width = window.width }
    if bar then
        bar.gridRow, bar.gridColumn = 2, 1
    end
    app.view.gridRows = { header.height, barHeight, "1ratio" }
    app.view.banners = bar
end

watch.on (user, "status", function () rebuild () end)
watch.on (user, "errorCode", function ()
    if user.errorCode ~= nil and user.errorCode ~= "" then
        window.waitingForBrowser = false
    end
    rebuild ()
end)
watch.on (user, "emailAddress", function () rebuild () end)
watch.on (vesk.selfUpdate, "installStatus", rebuildBanners)
watch.on (vesk.selfUpdate, "installDetail", rebuildBanners)
watch.on (vesk, "isOffline", rebuildBanners)

-- When the network comes back, every install that failed only because its
-- download broke off starts again, from the bytes it kept.
local wasOffline = vesk.isOffline == true
watch.on (vesk, "isOffline", function ()
    local offline = vesk.isOffline == true
    if wasOffline and not offline then
        local index = 1
        while vesk.library[index] ~= nil do
            local product = vesk.library[index]
            if actions.failedForTheNetwork (product) then
                product.productAction (product)
            end
            index = index + 1
        end
    end
    wasOffline = offline
end)
watch.on (vesk.library, "errorCode", rebuildBanners)
watch.on (vesk.discover, "errorCode", rebuildBanners)

desktopNotices.follow (vesk)

-- The window is narrower than the natural size: everything is laid out again
-- for the width and height it has, the pages in their narrow form below
-- style.narrowWidth.
function app.windowSizeRestricted (width, height)
    window.width = math.max (math.floor (width), 480)
    window.height = math.max (math.floor (height), 400)
    app.view.width, app.view.height = window.width, window.height
    rebuild ()
end

rebuild ()
