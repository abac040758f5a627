-- vesk.product_picture: a product's picture on its card: the image the
-- product manager fetched, once it has arrived, with its corners rounded;
-- before that a tile with the product's initial.

local ui = require ("tolvin.ui")
local style = require ("vesk.style")

local productPicture = {}

-- The picture's side in pixels.
local size = 64
productPicture.size = size

-- The picture at (x, y) for the product node; returns its frame and the
-- function that shows the node's current image.
function productPicture.build (product, x, y)
    local picture = ui.Frame { x = 0, y = 0, width = size, height = size, zIndex = 2 }
    local initial = style.text {
        x = 0, y = 0, width = size, height = size, zIndex = 1, justify = "center",
        kind = "display", textColor = style.colours.textMuted, value = (product.name or ""):sub (1, 1),
    }
    local frame = ui.Frame {
        x = x, y = y, width = size, height = size,
        tile = style.shape {
            x = 0, y = 0, width = size, height = size,
            backgroundColor = style.colours.raised, cornerRadius = style.radius.large,
        },
        initial = initial,
        picture = picture,
        -- The card's colour over the image's corners rounds them like the tile's
        -- (the path is drawn in a 64 × 64 box fitted to the picture).
        corners = ui.SVGPath {
            x = 0, y = 0, width = size, height = size, zIndex = 3, hitTestMode = "none",
            viewBox = "0 0 64 64", backgroundColor = style.colours.card,
            pathDefinition = "M0 0 H12 A12 12 0 0 0 0 12 Z M64 0 V12 A12 12 0 0 0 52 0 Z "
                .. "M64 64 H52 A12 12 0 0 0 64 52 Z M0 64 V52 A12 12 0 0 0 12 64 Z",
        },
    }
    local function show ()
        local image = product.image or ""
        picture.visible = image ~= ""
        initial.visible = image == ""
        if image ~= "" then
            picture.backgroundImage = image
        end
    end
    show ()
    return frame, show
end

return productPicture
