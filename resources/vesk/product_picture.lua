-- vesk.product_picture: a product's picture on its card: the image the
-- product manager fetched, once it has arrived, with its corners rounded;
-- before that a tile with the product's initial.

local ui = require ("tolvin.ui")
local style = require ("vesk.style")

local productPicture = {}

-- The picture's side in pixels.
local size = 72
productPicture.size = size

-- Four pieces, each between a corner of the picture and the tile's rounding.
local cornersPath = string.gsub ("M0 0 Hr A r r 0 0 0 0 r Z MS 0 Vr A r r 0 0 0 E 0 Z "
                                     .. "MS S HE A r r 0 0 0 S E Z M0 S VE A r r 0 0 0 r S Z",
                                 "[rSE]", { r = style.radius.large, S = size, E = size - style.radius.large })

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
        -- The card's colour over the image's corners rounds them like the tile's.
        corners = ui.SVGPath {
            x = 0, y = 0, width = size, height = size, zIndex = 3, hitTestMode = "none",
            viewBox = "0 0 " .. size .. " " .. size, backgroundColor = style.colours.card,
            pathDefinition = cornersPath,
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
