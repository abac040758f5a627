/*
 * Runs the product manager's window inside a test, with its data folders and web services
 * redirected through environment variables set before the rest is built. openWindow has to come
 * first, since project, window and gui are empty until then and the other helpers dereference
 * them. A sign-in travels from a click through the workflow to the scripted browser, whose
 * redirect waits in a member until the test hands it back. Tests then observe the result by
 * pumping messages until the script's node tree holds the expected values, or by comparing a drawn
 * picture.
 */
#include "tests/app/vesk_ui/vesk_window_fixture.h"

#include "app/received_url.h"
#include "engine/main_config.h"
#include "foundation/directory_resource_container.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/startup_containers.h"
#include "foundation/vesk_identifiers.h"
#include "gui/simulate_mouse_click.h"
#include "nodes/factory/audio_node_factory.h"
#include "scripting/child_object.h"
#include "tests/support/image_comparison.h"
#include "tests/support/message_thread.h"
#include "tests/support/reference_screenshot.h"

namespace tolvin::test
{
namespace
{
    /** The product's data roots below the folder, and the services at the stand-in. */
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> moveEverythingInto (const juce::File& folder)
    {
        std::vector<std::unique_ptr<ScopedEnvironmentVariable>> variables;
        // Each folder is named after its variable without the prefix, so TOLVIN_TEMP_DIR points at
        // TEMP_DIR below the folder. Other code here spells these names out again
        // (COMMON_APP_DATA_DIR, LOCAL_APP_DATA_DIR, TEMP_DIR), so a renamed variable must be
        // changed there too.
        for (const auto* name : { "TOLVIN_LOCAL_APP_DATA_DIR", "TOLVIN_COMMON_APP_DATA_DIR", "TOLVIN_DOCUMENTS_DIR",
                                  "TOLVIN_MUSIC_DIR", "TOLVIN_TEMP_DIR" })
            variables.push_back (std::make_unique<ScopedEnvironmentVariable> (
                name, folder.getChildFile (juce::String (name).fromFirstOccurrenceOf ("TOLVIN_", false, false))
                          .getFullPathName()
                          .toStdString()));
        variables.push_back (std::make_unique<ScopedEnvironmentVariable> ("TOLVIN_WEBSITE_URL",
                                                                          std::string ("https://tolvin.example/")));
        variables.push_back (std::make_unique<ScopedEnvironmentVariable> (
            "TOLVIN_SUPPORT_URL", std::string ("https://tolvin.example/support")));
        return variables;
    }

    Standin::Options sampleBelow (const juce::File& folder)
    {
        return { .arguments = { "--machine-dir",
                                folder.getChildFile ("COMMON_APP_DATA_DIR").getFullPathName().toStdString() } };
    }

    const juce::File referenceFolder { TOLVIN_VESK_UI_REFERENCES };
    const juce::File failureFolder { TOLVIN_VESK_UI_FAILURES };
} // namespace

// Members are built in the order the header declares them, whatever the order here: the folder and
// its variables precede net, and browser and redirect exist before the workflow that receives a
// callback using both.
VeskWindowFixture::VeskWindowFixture()
    : environment (moveEverythingInto (temp.get())), net (sampleBelow (temp.get())), log (getLuaLogger()),
      workflow (net.http, store, temp / "LOCAL_APP_DATA_DIR/persistent/oauth",
                [this] (const char* url)
                {
                    // A failed open leaves the redirect as it was and reports the failure to the
                    // workflow.
                    if (! browser.open (url))
                        return false;
                    redirect = browser.takeRedirect();
                    return true;
                })
{
    for (const auto& [name, service] :
         { std::pair { "TOLVIN_API_BASE", "api" }, std::pair { "TOLVIN_ACCOUNTS_BASE", "accounts" },
           std::pair { "TOLVIN_UPDATE_SITE", "update" } })
        environment.push_back (std::make_unique<ScopedEnvironmentVariable> (name, net.standin.base (service)));
}

VeskWindowFixture::~VeskWindowFixture()
{
    // The GUI calls into the project's runtime, and the project's add-on into the workflow.
    gui.reset();
    // The window only refers to the GUI, which the fixture owns. Resetting all three by hand,
    // instead of leaving it to the members' destruction, has them gone before the messages below
    // run.
    window.reset();
    project.reset();
    // Replies and pool results already on their way name this fixture's HTTP
    // context and pool; they run now, while both still exist, instead of in
    // the next test's message loop.
    pumpMessagesUntil ([this] { return pool.getNumJobs() == 0; });
    // An empty pool does not mean that the last results were delivered, hence the extra quarter
    // second. The stop request comes after it, so that it does not cut those replies short.
    pumpMessagesFor (std::chrono::milliseconds (250));
    net.stopSource.request_stop();
}

void VeskWindowFixture::openWindow (bool offerSelfUpdate)
{
    // The fault has to be in place before the project exists, because its script may ask for an
    // update as soon as it runs.
    if (! offerSelfUpdate)
        net.standin.addFault ({ .kind = "status", .service = "update", .parameters = { { "status", 404 } } });

    const auto config = loadMainConfig ("TolvinVesk.lua");
    // The add-on and the "online" container below must get this same folder, or pictures stored by
    // one would not be found by the other.
    const auto productTemporaryFolder = temp / "TEMP_DIR/Tolvin Vesk";
    LuaRuntime::Addons addons;
    addons.push_back (std::make_unique<VeskLuaAddon> (net.http, workflow, pool, productTemporaryFolder));
    const auto user = temp / "user";
    ASSERT_TRUE (user.createDirectory());
    // As the program does: the product pictures load from the temporary folder.
    auto containers = createAppResourceContainers (temp / "content", user);
    containers.push_back (std::make_unique<DirectoryResourceContainer> (productTemporaryFolder, "online"));
    project.emplace (
        config, pool, std::move (containers),
        [this] (juce::AudioProcessorParameterGroup&& group)
        {
            // The group moves into the fixture and the project gets a pointer to it. The member is
            // declared before project and so outlives it.
            parameters = std::move (group);
            return &parameters;
        },
        [] (AudioIOConfig) { return AudioBusLayout {}; }, std::move (addons), &AudioNodeFactory::create,
        AudioNodeFactory::makeResourceBuilders());

    gui = project->buildGui();
    ASSERT_NE (gui, nullptr) << "main.lua built no view";
    window = std::make_unique<HeadlessWindow> (gui->getLocalBounds());
    window->addAndMakeVisible (*gui);
    // The silent sign-in at start finds no token.
    ASSERT_TRUE (waitFor ([this] { return valueOf ("user", veskIds::status) != veskIds::refreshing.toString(); }));
}

bool VeskWindowFixture::waitFor (const std::function<bool()>& predicate)
{
    return pumpMessagesUntil (predicate, stateLimit);
}

// Descends one child per dotted name: "settings.installLocation" goes from vesk to settings to
// installLocation. An empty path has no tokens and yields the vesk node itself.
DataTree VeskWindowFixture::veskNode (const juce::String& path) const
{
    auto node = childObjectNamed (project->getRoot(), veskIds::vesk);
    for (const auto& name : juce::StringArray::fromTokens (path, ".", {}))
        node = childObjectNamed (node, juce::Identifier (name));
    return node;
}

juce::String VeskWindowFixture::valueOf (const juce::String& path, const juce::Identifier& property) const
{
    return veskNode (path).getProperty (property, {}).toString();
}

bool VeskWindowFixture::waitForValue (const juce::String& path, const juce::Identifier& property,
                                      const juce::String& value)
{
    const auto found = waitFor ([&] { return valueOf (path, property) == value; });
    // The value is read anew after the wait, so the message shows the state at the time limit. The
    // expectation does not end the test; callers that cannot go on must assert the returned value.
    EXPECT_TRUE (found) << path << "." << property.toString() << " is \"" << valueOf (path, property) << "\", not \""
                        << value << "\"";
    return found;
}

bool VeskWindowFixture::runLua (const juce::String& code)
{
    return LuaRuntime::runLuaSnippet (project->getRuntime().getState(), "vesk-ui-test", code.toRawUTF8());
}

bool VeskWindowFixture::clickAt (juce::Point<int> position)
{
    auto* target = gui->getComponentAt (position);
    // The lookup gives null outside the GUI and the GUI itself where no child takes the mouse;
    // both count as a miss.
    if (target == nullptr || target == gui.get())
        return false;
    simulateMouseClick (*target);
    return true;
}

bool VeskWindowFixture::browserOpened()
{
    return waitFor ([this] { return redirect.has_value(); });
}

void VeskWindowFixture::handBackRedirect()
{
    ASSERT_TRUE (redirect.has_value());
    // The address as the program's second start hands it over: quoted.
    const auto commandLine = "\"" + juce::String (*redirect) + "\"";
    // Cleared before the address is handled, so that browserOpened waits for a new page next time
    // and a page opened during the handling keeps its redirect.
    redirect.reset();
    struct Workflow : ReceivedUrlTarget
    {
        explicit Workflow (OauthWorkflow& w) : workflow (w) {}
        void handleBrowserCallback (const CurlUrl& address) override { workflow.handleBrowserCallback (address); }
        void handleLogoutCallback() override { workflow.handleLogoutCallback(); }
        void bringToFront() override {}
        OauthWorkflow& workflow;
    } target { workflow };
    handleReceivedCommandLine (commandLine, target);
}

void VeskWindowFixture::signInThroughTheBrowser()
{
    ASSERT_TRUE (clickAt (signInButtonCentre)) << "no button where sign_in_view.lua says";
    ASSERT_TRUE (browserOpened());
    handBackRedirect();
}

// Call this before handBackRedirect, which sets off the token request. With a count of 1 a later
// attempt is answered normally. Kind "status" with { "status", 404 }, for example, makes one
// request fail with that code.
void VeskWindowFixture::faultNextTokenRequest (const std::string& kind, std::map<std::string, juce::var> parameters)
{
    net.standin.addFault ({ .kind = kind,
                            .path = "/api/v1/oidc/token",
                            .service = "accounts",
                            .count = 1,
                            .parameters = std::move (parameters) });
}

void VeskWindowFixture::signIn()
{
    // A failed assertion leaves only the function it stands in, so the wrapper is needed to stop
    // here as well.
    ASSERT_NO_FATAL_FAILURE (signInThroughTheBrowser());
    ASSERT_TRUE (waitForValue ("user", veskIds::status, veskIds::loggedIn.toString()));
    ASSERT_TRUE (waitForPictures ("library"));
}

bool VeskWindowFixture::waitForPictures (const juce::String& list)
{
    return waitFor (
        [&]
        {
            // The node is fetched again on each check, as the list may change while messages run.
            // An empty list counts as not ready; otherwise the wait would end before the products
            // arrive.
            const auto node = veskNode (list);
            for (int i = 0; i < node.getNumChildren(); ++i)
                if (node.getChild (i).getProperty (ids::image).toString().isEmpty())
                    return false;
            return node.getNumChildren() > 0;
        });
}

void VeskWindowFixture::restrictWindowSize (int width, int height)
{
    ASSERT_TRUE (runLua ("app.windowSizeRestricted (" + juce::String (width) + ", " + juce::String (height) + ")"));
    // The script decides the view's size, so the window follows the GUI's resulting bounds and not
    // the width and height passed in.
    window->setSize (gui->getWidth(), gui->getHeight());
}

juce::Image VeskWindowFixture::snapshot()
{
    // Widgets follow their nodes through messages; let them settle first.
    pumpMessagesFor (std::chrono::milliseconds (100));
    // A scale of 1 gives one image pixel per GUI pixel, which keeps pictures comparable between
    // displays.
    return gui->createComponentSnapshot (gui->getLocalBounds(), true, 1.0f);
}

void VeskWindowFixture::expectLooksLike (const juce::String& name)
{
    const auto picture = snapshot();
    const auto reference = referenceFolder.getChildFile (name + ".png");
    // Only the exact value "1" switches to writing, and then nothing is compared: the test passes
    // if the file could be written.
    if (juce::SystemStats::getEnvironmentVariable ("TOLVIN_TAKE_REFERENCES", {}) == "1")
    {
        EXPECT_TRUE (writePng (picture, reference)) << reference.getFullPathName();
        return;
    }
    expectMatchesReference (picture,
                            { reference, failureFolder, name, "cmake --build build --target vesk-ui-references" });
}
} // namespace tolvin::test
