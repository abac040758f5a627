-- vesk.sign_in_view: the whole window while no one is signed in.
--
-- The "Sign in" button's centre, in GUI pixels at scale 1 in the window's
-- natural size (1000 × 680): x = 500, y = 436. The card it sits on is
-- 440 × 360, centred in the window; tests click the button there.
--
-- Six states, which main.lua picks from app.vesk.user:
--   signedOut   a welcome and the "Sign in" button
--   cancelled   the same after the sign-in was turned down in the browser
--   signInAgain the same after the saved sign-in ended without the person asking
--   waiting     the browser was opened; the user finishes signing in there
--   signingIn   the sign-in service is asked for the account (status "refreshing")
--   failed      signing in failed: the error's text and "Try again"

local ui = require ("tolvin.ui")
local style = require ("vesk.style")
local errorTexts = require ("vesk.error_texts")

local signInView = {}

local cardWidth, cardHeight = 440, 360
local buttonWidth, buttonHeight = 200, 40

-- What each state says: title, text below it, the button's text and kind
-- (none: no button) and the small print under the button.
local looks = {
    signedOut = {
        title = "Welcome to Tolvin Vesk",
        text = "Sign in with your Tolvin account to install, update and manage your plug-ins and sounds.",
        button = "Sign in", kind = "primary",
        note = "Your web browser opens to finish signing in.",
    },
    cancelled = {
        title = "Welcome to Tolvin Vesk",
        text = "Signing in was cancelled. Sign in whenever you are ready.",
        button = "Sign in", kind = "primary",
        note = "Your web browser opens to finish signing in.",
    },
    signInAgain = {
        title = "Welcome back",
        text = "Your sign-in has ended. Please sign in again.",
        button = "Sign in", kind = "primary",
        note = "Your web browser opens to finish signing in.",
    },
    waiting = {
        title = "Continue in your browser",
        text = "Finish signing in there; this window updates by itself.",
        button = "Cancel", kind = "quiet",
        busy = true,
    },
    signingIn = {
        title = "Signing in",
        text = "Getting your account ready. This takes only a moment.",
        busy = true,
    },
    failed = {
        title = "Signing in didn't work",
        button = "Try again", kind = "primary",
        link = "Get help on our support page",
    },
}

-- The view for params.width × params.height: params.vesk (app.vesk), params.state (above),
-- params.errorCode (for "failed"), params.onSignIn () for the button of
-- "signedOut" and "failed", params.onCancel () for "waiting".
function signInView.build (params)
    local look = looks[params.state] or looks.signedOut
    local failed = params.state == "failed"
    local message = failed and errorTexts.forCode (params.errorCode) or look.text

    local card = style.card {
        gridRow = 2, gridColumn = 2,
        gridPad = style.space.xxl, gridGap = 0,
        gridRows = { 64, style.space.xl - style.space.xs, 36, style.space.s, "1ratio", buttonHeight, style.space.m, 20 },
        gridColumns = 1,
        logo = style.image {
            gridRow = 1, gridColumn = 1, size = 56, image = "Images/Tolvin-Logomark-White-64x64-Alpha-Channel-RGB.png",
        },
        title = style.text { gridRow = 3, gridColumn = 1, kind = "title", value = look.title, justify = "center" },
    }
    local body = card.body
    if failed then
        body.message = ui.Frame {
            gridRow = 5, gridColumn = 1, heightInGridCell = 64, justifyInGridCell = "centerTop",
            yOffsetInGridCell = style.space.s,
            gridRows = 1, gridColumns = 1, gridPad = style.space.m,
            tint = style.shape {
                x = 0, y = 0, width = cardWidth - 2 * style.space.xxl, height = 64, zIndex = -1,
                backgroundColor = style.colours.dangerTint, cornerRadius = style.radius.medium,
            },
            text = style.paragraph {
                gridRow = 1, gridColumn = 1, kind = "secondary", value = message,
                textColor = style.colours.danger, justify = "centerLeft",
            },
        }
    else
        body.message = style.paragraph {
            gridRow = 5, gridColumn = 1, kind = "secondary", value = message, justify = "centerTop",
            yOffsetInGridCell = style.space.s,
        }
    end
    if look.busy then
        body.busy = style.busyRing { gridRow = 6, gridColumn = 1, size = 32 }
    end
    if look.button then
        -- Beside the ring the button goes below it, small, in the note's place.
        local onClick = params.state == "waiting" and params.onCancel or params.onSignIn
        body.button = style.button {
            gridRow = look.busy and 8 or 6, gridColumn = 1,
            widthInGridCell = buttonWidth, heightInGridCell = look.busy and 28 or buttonHeight,
            kind = look.kind, text = look.button, onClick = onClick,
        }
    end
    if look.note then
        body.note = style.text { gridRow = 8, gridColumn = 1, kind = "caption", value = look.note, justify = "center" }
    end
    if look.link then
        local width = style.measure (look.link, "caption") + 1
        body.link = style.link {
            gridRow = 8, gridColumn = 1, widthInGridCell = width, justifyInGridCell = "center",
            kind = "caption", value = look.link, url = params.vesk.misc.supportUrl, justify = "center",
        }
    end

    return ui.Frame {
        width = params.width, height = params.height,
        backgroundColor = style.colours.window,
        gridRows = { "1ratio", cardHeight, "1ratio" }, gridColumns = { "1ratio", cardWidth, "1ratio" },
        card = card,
    }
end

return signInView
