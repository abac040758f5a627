#pragma once

#include "app/products_broadcaster.h"
#include "app/vesk_images_downloader.h"
#include "foundation/data_tree.h"
#include "gui/prop_group.h"
#include "scripting/lua_callback_connector.h"
#include "scripting/lua_callback_source.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <system_error>
#include <vector>

namespace tolvin
{
/** Mirrors one product source (the library or the discover list) into its list
    node for the Lua GUI: errorCode and refreshing on the list node, the Lua
    function refreshNow on its object, and one "Info" child per product with the
    product's data and display texts, its two folder settings ("contentLocation"
    and "contentLocationBase") and the functions productAction and
    productUninstall. A product that leaves the list keeps its node, hidden
    (isHidden), so a product that returns keeps its place and its functions.
    After each list the object's broadcastChange runs with "productsChanged".

    The controller asks for no list itself. Message thread only; the source
    calls the listener operations there. */
class ProductListController : public ProductsBroadcaster::Listener, public LuaRuntime::LuaCallbackSource
{
public:
    /** One product's node with its settings and Lua functions. */
    class ProductItem;

    /** Binds to the list node, listens to the source and sets refreshNow on the
        node's Lua object when the connector finds one; refreshing starts true.
        The images downloader, the connector and the source are borrowed and
        must outlive the controller. */
    ProductListController (VeskImagesDownloader& images, LuaCallbackConnector& connector, ProductsBroadcaster& source,
                           DataTree listNode);

    /** Leaves the source's listeners; the product nodes stay in the tree, and an
        image that arrives later is dropped. */
    ~ProductListController() override;

    /** refreshing becomes true. */
    void productsRefreshStarted() override;
    /** errorCode shows the error's name ("Api_NetworkErr" ...), empty without an
        error; refreshing becomes false. */
    void productsRefreshFinished (std::error_code error) override;
    /** Updates or appends one child per entry, in the list's order for new ones
        (a known product keeps its place), hides the products not in the list,
        clears errorCode and refreshing and broadcasts "productsChanged". */
    void productsChanged (const std::vector<ProductEntry>& entries) override;
    /** Updates the child of that product; a product without one changes nothing. */
    void productChanged (const ProductEntry& entry) override;

    /** The property group's applier: errorCode and refreshing. */
    void applyProperties();

    ProductListController (const ProductListController&) = delete;
    ProductListController& operator= (const ProductListController&) = delete;

private:
    void refreshNow();
    ProductItem* findItem (const juce::Uuid& productId) const;
    void requestImage (const ProductEntry& entry);
    void setErrorCode (const juce::String& text);
    void setRefreshing (bool isRefreshing);

    DataTree listNode;
    /** In order of creation; never shrinks while the controller lives. */
    std::vector<std::unique_ptr<ProductItem>> items;
    juce::String errorCode;
    bool refreshing = false;
    PropGroup<ProductListController> properties;
    VeskImagesDownloader& images;
    LuaCallbackConnector& connector;
    ProductsBroadcaster& source;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProductListController)
};
} // namespace tolvin
