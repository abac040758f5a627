/*
 * Turns the notifications of a product source into nodes of a data tree, and passes what the
 * scripts ask for back to that source. A product gets a ProductItem the first time a list names
 * it; later entries are written into the same node, found by product id and not by position. An
 * item's content folder and base folder are two views of one path, so a change to one is shown in
 * the other once the source has accepted it. The list's error text and refreshing flag are written
 * to the node where the property group permits it and kept in members as well.
 */
#include "app/product_list_controller.h"

#include "app/install_location_setting.h"
#include "app/lua_object_functions.h"
#include "app/product_display_texts.h"
#include "foundation/identifiers.h"
#include "foundation/vesk_identifiers.h"
#include "gui/widget_lua_callbacks.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    // The static descriptors in applyProperties are given the addresses of these two values, so
    // they live at namespace scope and not in a function.
    const juce::String noErrorCode;
    constexpr bool notRefreshing = false;

    juce::String artifactTypesName (cloud::ArtifactTypes types)
    {
        switch (types)
        {
            case cloud::ArtifactTypes::content: return "Content";
            case cloud::ArtifactTypes::executable: return "Executable";
            case cloud::ArtifactTypes::contentAndExecutable: return "ContentAndExecutable";
            // There is no default label, so a compiler can warn about an enumerator without a
            // case; none and values outside the enumeration end at "Unknown".
            case cloud::ArtifactTypes::none: break;
        }
        return "Unknown";
    }

    /** An installed product shows the tier it was installed from, any other the offered one. */
    cloud::Tier shownTier (const ProductEntry& entry)
    {
        // A product with an update available counts as installed: with a beta installed and a
        // stable version on offer, the tier shown is beta.
        const bool installed = std::holds_alternative<product_status::UpToDate> (entry.status)
                               || std::holds_alternative<product_status::UpdateAvailable> (entry.status);
        return installed ? entry.installedTier : entry.availableTier;
    }

    /** The job's share done, 0 to 1, while any job waits, runs or failed. */
    double installProgress (const ProductEntry& entry)
    {
        // The job counts in percent and the node in fractions, so 45.3 becomes 0.453. A failed job
        // keeps its alternative in the variant, and with it the progress it had reached.
        if (const auto* install = std::get_if<job_status::Install> (&entry.job))
            return install->status.progress.percent / 100.0;
        if (const auto* uninstall = std::get_if<job_status::Uninstall> (&entry.job))
            return uninstall->status.progress.percent / 100.0;
        return 0.0;
    }

    /** The folder two levels up, which holds the content folders of a company's products. */
    juce::File baseOf (const juce::File& contentFolder)
    {
        // For example /Library/Maker/Synth gives /Library. The parent of a root folder is that
        // root itself, so a path with fewer levels ends at the root.
        return contentFolder.getParentDirectory().getParentDirectory();
    }

    // The name goes into objectName because the ProductItem constructor looks its two setting
    // nodes up by that property; both places must use the same identifier.
    DataTree makeSettingNode (const juce::Identifier& name, const juce::File& folder)
    {
        DataTree node (ids::Info);
        node.setProperty (ids::objectName, name.toString(), nullptr);
        node.setProperty (ids::value, folder.getFullPathName(), nullptr);
        return node;
    }
} // namespace

// The callbacks given to the two settings capture this, so an item must stay at its address. The
// controller therefore holds items through unique_ptr, and a growing vector moves only the
// pointers.
class ProductListController::ProductItem : public LuaRuntime::LuaCallbackSource
{
public:
    ProductItem (DataTree& listNode, const ProductEntry& entry, LuaCallbackConnector& connector,
                 ProductsBroadcaster& productSource)
        : node (appendNode (listNode, entry)), productId (node.getProperty (veskIds::productId).toString()),
          source (productSource), contentFolder (entry.contentDirectory), contentBase (baseOf (contentFolder)),
          contentLocation (
              node.getChildWithProperty (ids::objectName, veskIds::contentLocation.toString()),
              [this] { return contentFolder; },
              [this] (const juce::File& folder, bool findExisting)
              { return changeContentFolder (folder, findExisting); }),
          contentLocationBase (
              node.getChildWithProperty (ids::objectName, veskIds::contentLocationBase.toString()),
              [this] { return contentBase; },
              [this] (const juce::File& base, bool findExisting) { return changeContentBase (base, findExisting); })
    {
        // Connecting comes before the functions are bound, because they are set on the Lua object
        // that the connector finds for the node.
        connector.connect (*this, node);
        addInstallFunctions();
    }

    const juce::Uuid& getProductId() const noexcept { return productId; }
    DataTree& getNode() noexcept { return node; }

    /** Shows the entry again; a content folder moved elsewhere reaches both
        settings without asking the source. */
    void update (const ProductEntry& entry)
    {
        // Writes the properties but leaves the two setting nodes alone, since they exist by now; a
        // moved folder reaches them through showFolder below. Paths that differ only in upper and
        // lower case count as the same folder, and the settings then keep their spelling.
        fillNode (node, entry);
        if (entry.contentDirectory.getFullPathName().equalsIgnoreCase (contentFolder.getFullPathName()))
            return;
        contentFolder = entry.contentDirectory;
        contentBase = baseOf (contentFolder);
        contentLocation.showFolder (contentFolder);
        contentLocationBase.showFolder (contentBase);
    }

private:
    static DataTree appendNode (DataTree& listNode, const ProductEntry& entry)
    {
        DataTree child (ids::Info);
        // The child is filled before it joins the list, so whoever watches the list meets it with
        // its properties and both settings in place.
        fillNode (child, entry);
        listNode.addChild (child, -1, nullptr);
        return child;
    }

    /** The properties in their fixed order (the image comes later), then the two
        setting children the first time. */
    static void fillNode (DataTree& target, const ProductEntry& entry)
    {
        // Runs for new and known products alike. Because isHidden is written as false each time, a
        // product that was hidden shows again as soon as an entry for it arrives. The product id
        // must be among the properties, as the constructor reads it back from the node.
        const auto productStatus = makeProductStatusText (entry);
        const auto jobStatus = makeJobStatusText (entry);
        const std::pair<const juce::Identifier&, juce::var> properties[] = {
            { veskIds::productId, entry.product.id.toString() },
            { veskIds::isHidden, false },
            { veskIds::productStatus, productStatus.name },
            { veskIds::productDetail, productStatus.detail },
            { veskIds::productUrl, entry.product.url },
            { veskIds::installStatus, jobStatus.name },
            { veskIds::installDetail, jobStatus.detail },
            { veskIds::errorCode, jobStatus.errorNames },
            { ids::name, entry.product.name },
            { veskIds::companyName, entry.product.company.name },
            { veskIds::artifactTypes, artifactTypesName (entry.artifactTypes) },
            { veskIds::tier, cloud::toString (shownTier (entry)) },
            { veskIds::installProgress, installProgress (entry) },
        };
        for (const auto& [name, value] : properties)
            target.setProperty (name, value, nullptr);

        // Only a new node has no children. Adding them again on an update would leave duplicates
        // beside the nodes that the setting controllers were bound to.
        if (target.getNumChildren() == 0)
        {
            target.addChild (makeSettingNode (veskIds::contentLocation, entry.contentDirectory), -1, nullptr);
            target.addChild (makeSettingNode (veskIds::contentLocationBase, baseOf (entry.contentDirectory)), -1,
                             nullptr);
        }
    }

    void addInstallFunctions()
    {
        bindLuaFunction (*this, veskIds::productAction, &ProductItem::installOrUpdate);
        bindLuaFunction (*this, veskIds::productUninstall, &ProductItem::uninstall);
    }

    void installOrUpdate() { source.installOrUpdateProduct (productId); }
    void uninstall() { source.uninstallProduct (productId); }

    ContentFolderResult changeContentFolder (const juce::File& folder, bool findExisting)
    {
        // The source decides first. On a refusal the item returns before it changes anything, so
        // folder, base and the other setting still agree.
        const auto result = source.setContentFolder (productId, folder, findExisting);
        if (result != ContentFolderResult::success)
            return result;
        contentFolder = folder;
        contentBase = baseOf (folder);
        // Only the base setting needs telling here; the setting that asked receives the result as
        // its answer.
        contentLocationBase.showFolder (contentBase);
        return result;
    }

    /** Asks for the folder at the same place below the new base; no files move here. */
    ContentFolderResult changeContentBase (const juce::File& base, bool findExisting)
    {
        // With the folder /old/Maker/Synth and the base /old, the relative path is Maker/Synth, so
        // the new base /new asks for /new/Maker/Synth. This relies on contentBase still being the
        // old base, which is why it is replaced only after the source agrees.
        const auto newFolder = base.getChildFile (contentFolder.getRelativePathFrom (contentBase));
        const auto result = source.setContentFolder (productId, newFolder, findExisting);
        if (result == ContentFolderResult::success)
        {
            contentFolder = newFolder;
            contentBase = base;
            contentLocation.showFolder (newFolder);
        }
        return result;
    }

    // The order of these members matters, as they are initialised in it: the id is read from the
    // filled node, the base is derived from the folder, and the settings need the node's children.
    DataTree node;
    juce::Uuid productId;
    ProductsBroadcaster& source;
    juce::File contentFolder;
    juce::File contentBase;
    InstallLocationSettingController contentLocation;
    InstallLocationSettingController contentLocationBase;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProductItem)
};

ProductListController::ProductListController (VeskImagesDownloader& imagesToUse, LuaCallbackConnector& connectorToUse,
                                              ProductsBroadcaster& sourceToUse, DataTree node)
    : listNode (std::move (node)), properties (listNode, *this), images (imagesToUse), connector (connectorToUse),
      source (sourceToUse)
{
    // The source keeps a plain pointer to the controller from here on, and the destructor has to
    // withdraw it.
    source.addListener (this);
    connector.connect (*this, listNode);
    setRefreshing (true);

    bindLuaFunction (*this, veskIds::refreshNow, &ProductListController::refreshNow);
}

ProductListController::~ProductListController()
{
    source.removeListener (this);
}

void ProductListController::applyProperties()
{
    using Group = PropGroup<ProductListController>;
    static const Group::Prop<juce::String> errorCodeProp { veskIds::errorCode, &noErrorCode };
    static const Group::Prop<bool> refreshingProp { veskIds::refreshing, &notRefreshing };
    properties.apply (errorCode, errorCodeProp);
    properties.apply (refreshing, refreshingProp);
}

void ProductListController::refreshNow()
{
    // Only passes the wish on; refreshing changes when the source reports that a refresh has
    // started.
    source.requestProductsList();
}

void ProductListController::productsRefreshStarted()
{
    setRefreshing (true);
}

void ProductListController::productsRefreshFinished (std::error_code error)
{
    // The error text is set before refreshing ends, so a script that reacts to the end of a
    // refresh already finds the matching error.
    setErrorCode (error ? juce::String (error.message()) : juce::String());
    setRefreshing (false);
}

void ProductListController::productsChanged (const std::vector<ProductEntry>& entries)
{
    for (const auto& entry : entries)
    {
        // If a list names a product twice, the second entry finds the item made for the first and
        // updates it, so there is still one node.
        if (auto* item = findItem (entry.product.id))
        {
            item->update (entry);
            continue;
        }
        items.push_back (std::make_unique<ProductItem> (listNode, entry, connector, source));
        // Asked for once per item, when it is created; later entries do not load the image again.
        // The item is already stored, so the callback can find it by id.
        requestImage (entry);
    }

    for (auto& item : items)
    {
        const bool listed =
            std::any_of (entries.begin(), entries.end(),
                         [&] (const ProductEntry& entry) { return entry.product.id == item->getProductId(); });
        if (! listed)
            item->getNode().setProperty (veskIds::isHidden, true, nullptr);
    }

    // A list that arrives also ends the refresh without an error. This precedes the event, so
    // scripts that handle it see the finished state and the complete list.
    productsRefreshFinished ({});
    broadcastLuaEvent (*this, veskIds::productsChanged.toString().toRawUTF8(), {});
}

void ProductListController::productChanged (const ProductEntry& entry)
{
    // An entry for a hidden product makes it visible again, because update writes isHidden as
    // false.
    if (auto* item = findItem (entry.product.id))
        item->update (entry);
}

ProductListController::ProductItem* ProductListController::findItem (const juce::Uuid& productId) const
{
    // A linear search; the pointer stays valid while the controller lives, since items are never
    // removed.
    const auto found =
        std::find_if (items.begin(), items.end(), [&] (const auto& item) { return item->getProductId() == productId; });
    return found != items.end() ? found->get() : nullptr;
}

void ProductListController::requestImage (const ProductEntry& entry)
{
    // The download may finish after the controller is gone, so the callback holds a weak reference
    // and looks the item up by id instead of keeping a pointer to it.
    const juce::WeakReference<ProductListController> controller (this);
    images.download (entry.product.name, CurlUrl (entry.product.iconUrl.toStdString()),
                     [controller, productId = entry.product.id] (juce::String path)
                     {
                         if (controller == nullptr)
                             return;
                         if (auto* item = controller->findItem (productId))
                             item->getNode().setProperty (ids::image, path, nullptr);
                     });
}

void ProductListController::setErrorCode (const juce::String& text)
{
    // The property group may refuse the write to the node; the member takes the new text either
    // way.
    if (properties.mayWrite (veskIds::errorCode))
        properties.setProperty (veskIds::errorCode, text);
    errorCode = text;
}

void ProductListController::setRefreshing (bool isRefreshing)
{
    if (properties.mayWrite (veskIds::refreshing))
        properties.setProperty (veskIds::refreshing, isRefreshing);
    refreshing = isRefreshing;
}
} // namespace tolvin
