#include "foundation/identifiers.h"
#include "foundation/vesk_identifiers.h"
#include "gui/text_field.h"
#include "tests/app/standin_library.h"
#include "tests/app/vesk_ui/vesk_window_fixture.h"
#include "tests/support/message_thread.h"
#include "tests/support/scripting/recorded_dialogs.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

// The Library, Discover and Settings pages over the real add-on against the
// stand-in: what each state of a product looks like, and what the buttons of
// the cards and the settings do.
namespace tolvin::test
{
namespace
{
    const juce::String aurora = "Aurora Keys";
    /** Where the stand-in's sample installs Aurora Keys' samples below the documents folder. */
    constexpr const char* auroraSamples = "Tolvin Audio/Aurora Keys/Aurora Keys/Samples.bin";

    /** The record of Aurora Keys' samples in the stand-in's catalogue. */
    nlohmann::json& samplesArtifact (nlohmann::json& catalogue)
    {
        // Relies on Aurora Keys being the first owned product. The result refers into the
        // catalogue passed in, so writing to it edits that catalogue, and it is valid only as long
        // as the catalogue is.
        for (auto& artifact : catalogue["owned"][0]["artifacts"])
            if (artifact["destination_path"] == "Aurora Keys/Samples.bin")
                return artifact;
        throw std::runtime_error ("no samples of Aurora Keys in the catalogue");
    }

    class ProductPages : public VeskWindowFixture
    {
    protected:
        void TearDown() override
        {
            // Applies to every test of this fixture: a script line at warning level or above fails
            // it, even when all its own expectations hold. A test that does not want its lines
            // judged has to clear the log before it ends.
            for (const auto& line : log.lines())
                EXPECT_LT (line.level, spdlog::level::warn) << "the script logged: " << line.text;
        }

        /** The widget reached by these object names in turn, each looked for
            anywhere below the one before; null when one is missing. */
        juce::Component* widget (std::initializer_list<const char*> names) const
        {
            // Each name narrows the search to the part below the widget found before, so {
            // "product1", "button1" } cannot end up at another card's button1. An empty list gives
            // the window's content itself. The window must be open, as the starting point is
            // dereferenced.
            juce::Component* found = gui.get();
            for (const auto* name : names)
                if (found = findBelow (*found, name); found == nullptr)
                    return nullptr;
            return found;
        }

        /** Clicks the middle of the widget, wherever the mouse finds it. */
        bool click (std::initializer_list<const char*> names)
        {
            auto* target = widget (names);
            // A widget can exist and still be hidden, or sit in a hidden parent; such a widget
            // counts as not clickable. The click goes to a point of the window and not to the
            // widget, so something lying on top would receive it.
            if (target == nullptr || ! target->isShowing())
                return false;
            return clickAt (gui->getLocalPoint (target, target->getLocalBounds().getCentre()));
        }

        /** The text of the text field reached by the names; empty when there is none. */
        juce::String textOf (std::initializer_list<const char*> names) const
        {
            // Reads the value in the field's node, not the painted pixels. A missing widget and
            // one that is no text field both give an empty string, so comparing with an empty text
            // would prove nothing.
            auto* field = dynamic_cast<TextField*> (widget (names));
            return field != nullptr ? field->getNode().getProperty (ids::value).toString() : juce::String();
        }

        /** Clicks the header's tab of that page. */
        bool showPage (const juce::String& title)
        {
            // The tabs are found by their accessibility title, not by object name as in widget().
            auto* tab = findTitled (*gui, title);
            return tab != nullptr && clickAt (gui->getLocalPoint (tab, tab->getLocalBounds().getCentre()));
        }

        /** The product's node in the list, by its name. */
        DataTree product (const juce::String& list, const juce::String& name) const
        {
            return veskNode (list).getChildWithProperty (ids::name, name);
        }

        juce::String productValue (const juce::String& name, const juce::Identifier& property) const
        {
            // Looks in the library list alone; offers on the Discover page have to be read through
            // their own list.
            return product ("library", name).getProperty (property).toString();
        }

        bool waitForProduct (const juce::String& name, const juce::Identifier& property, const juce::String& value)
        {
            // The node is looked up again at each poll, so a product that joins the list during
            // the wait is found too. On a timeout the value reached is reported here, and the
            // returned false lets the caller stop the test with ASSERT_TRUE.
            const auto reached = waitFor ([&] { return productValue (name, property) == value; });
            EXPECT_TRUE (reached) << name << "." << property.toString() << " is \"" << productValue (name, property)
                                  << "\", not \"" << value << "\"";
            return reached;
        }

        /** Signs in with Aurora Keys installable without the helper and waits for every picture. */
        void openLibrary()
        {
            // Comes before the sign-in, so that the first list the window gets already has the
            // changed installer.
            dropAuroraInstaller (net.standin);
            openWindow();
            signIn();
        }

        juce::File documents() const { return temp / "DOCUMENTS_DIR"; }

        /** Opens the library and installs Aurora Keys, whose samples' first
            part arrives at once and the rest only after the test. */
        void startStalledInstall()
        {
            // The fault is limited to the samples file, so the catalogue, the pictures and the
            // other artifacts arrive normally. The 102400 bytes let through are nearly half of the
            // 212kB that the card names as the download size.
            net.standin.addFault ({ .kind = "trickle",
                                    .path = "/artifacts/aurora-keys/Samples.bin",
                                    .method = "GET",
                                    .service = "files",
                                    .parameters = { { "bytes", 102400 }, { "interval", 600 } } });
            openLibrary();
            ASSERT_TRUE (click ({ "product1", "button1" }));
        }

    private:
        // Searches depth first in child order and returns the first match, so a match deep inside
        // an earlier child wins over a direct child further on. The parent itself is not
        // considered.
        static juce::Component* findBelow (juce::Component& parent, const juce::String& name)
        {
            for (auto* child : parent.getChildren())
            {
                if (child->getComponentID() == name)
                    return child;
                if (auto* found = findBelow (*child, name))
                    return found;
            }
            return nullptr;
        }

        // The same depth-first search by the title that screen readers get. A component can be
        // without an accessibility handler, hence the null check before its title is read.
        static juce::Component* findTitled (juce::Component& parent, const juce::String& title)
        {
            for (auto* child : parent.getChildren())
            {
                if (auto* handler = child->getAccessibilityHandler();
                    handler != nullptr && handler->getTitle() == title)
                    return child;
                if (auto* found = findTitled (*child, title))
                    return found;
            }
            return nullptr;
        }
    };

    TEST_F (ProductPages, InstallsFromItsButtonAndUninstallsAgain)
    {
        openLibrary();
        expectLooksLike ("products_library");
        // require hands out the same module table each time, so replacing the function in it also
        // reaches the scripts that call it through that table. The notices collect in a global,
        // which the later runLua call can still read.
        ASSERT_TRUE (runLua ("shownNotices = {}\n"
                             "require ('vesk.desktop_notices').present = function (title, line1, line2)\n"
                             "    shownNotices[#shownNotices + 1] = title .. ' / ' .. line1\n"
                             "end"));

        ASSERT_TRUE (click ({ "product1", "button1" })) << "no Install button on Aurora Keys' card";
        ASSERT_TRUE (waitForProduct (aurora, veskIds::productStatus, veskIds::upToDate.toString()));
        // The job's status is a property of its own beside the product's status. It has to be
        // empty again here, because the loop below takes an empty value as proof that asking has
        // started nothing.
        ASSERT_TRUE (waitForProduct (aurora, veskIds::installStatus, ""));
        EXPECT_TRUE (documents().getChildFile (auroraSamples).existsAsFile());
        expectLooksLike ("products_installed");
        // Comparing the joined list also checks the count: a second notice would add a comma and
        // its text, and the assertion would then print everything that was shown.
        EXPECT_TRUE (
            runLua ("assert (table.concat (shownNotices, ', ') == 'Aurora Keys is installed / It is ready to use.',"
                    " table.concat (shownNotices, ', '))"));

        // The card asks before the files go; "Cancel" leaves them.
        const auto folder = documents().getChildFile ("Tolvin Audio/Aurora Keys").getFullPathName();
        // Both rounds start with the same click on button1, which is Uninstall until the question
        // appears. The question then turns button1 into Cancel and button2 into the confirmation.
        // That the second round finds Uninstall again shows that Cancel restored the card.
        for (const auto* answer : { "Cancel", "Yes, uninstall" })
        {
            ASSERT_TRUE (click ({ "product1", "button1" })) << "no Uninstall button on the installed card";
            EXPECT_EQ (textOf ({ "product1", "question" }),
                       "Uninstall Aurora Keys? Its files in " + folder + " are removed.");
            EXPECT_EQ (productValue (aurora, veskIds::installStatus), "");
            // Wrapped in a juce::String because comparing two char pointers would compare
            // addresses, not text.
            const char* button = juce::String (answer) == "Cancel" ? "button1" : "button2";
            ASSERT_EQ (textOf ({ "product1", button, "label" }), answer);
            ASSERT_TRUE (click ({ "product1", button }));
        }
        // The running state is awaited before the final one, which shows that the confirmation
        // started a job.
        ASSERT_TRUE (waitForProduct (aurora, veskIds::installStatus, veskIds::uninstalling.toString()));
        ASSERT_TRUE (waitForProduct (aurora, veskIds::productStatus, veskIds::installAvailable.toString()));
        EXPECT_FALSE (documents().getChildFile (auroraSamples).exists());
        EXPECT_EQ (textOf ({ "product1", "button1", "label" }), "Install");
    }

    TEST_F (ProductPages, ShowsTheProgressOfARunningInstall)
    {
        startStalledInstall();
        // Waits until the part that is let through has visibly counted. Without this the
        // steadiness check below could pass before any byte had arrived.
        ASSERT_TRUE (
            waitFor ([this] { return productValue (aurora, veskIds::installProgress).getDoubleValue() > 0.2; }));
        // Nothing more arrives: the progress stays where it is.
        pumpMessagesFor (std::chrono::milliseconds (500));
        const auto progress = productValue (aurora, veskIds::installDetail);
        pumpMessagesFor (std::chrono::milliseconds (300));
        // The detail text is part of the card, so the picture is taken only after it has stayed
        // the same for 300 ms. A text still changing would make the comparison depend on timing.
        ASSERT_EQ (productValue (aurora, veskIds::installDetail), progress);
        EXPECT_EQ (productValue (aurora, veskIds::installStatus), veskIds::installing.toString());
        // The button names count the buttons shown, not their meaning. Folders is button2 beside
        // Install, and moves up to button1 when a running job takes the action away.
        EXPECT_EQ (textOf ({ "product1", "button1", "label" }), "Folders") << "a running install offers no install";
        expectLooksLike ("products_installing");
    }

    // The background check finds the service gone long before a stalled transfer gives up.
    TEST_F (ProductPages, SaysSoonThatTheNetworkIsGoneAndThatARunningInstallWaitsForIt)
    {
        startStalledInstall();
        ASSERT_TRUE (waitForProduct (aurora, veskIds::installStatus, veskIds::installing.toString()));

        // The service stops answering its status while the transfer hangs on.
        net.standin.addFault ({ .kind = "status", .path = "/api/v1/status", .parameters = { { "status", 503 } } });
        // Polls the card's own text with a limit of ten seconds, because "soon" is part of what is
        // tested. The transfer still hangs at this point, so the text cannot come from the install
        // having failed.
        EXPECT_TRUE (pumpMessagesUntil (
            [this] {
                return textOf ({ "product1", "detail" }) == "Waiting for the network";
            },
            std::chrono::seconds (10)));
        EXPECT_EQ (valueOf ("", veskIds::isOffline), "1");
        EXPECT_TRUE (runLua ("assert (require ('vesk.banners').wanted (app.vesk)[1].title == 'No connection')"));
    }

    TEST_F (ProductPages, AnInstallTheLostNetworkBrokeOffGoesOnWhenTheNetworkComesBack)
    {
        // The samples break off twice (the download and its own retry) while
        // the service's status says it is gone.
        net.standin.addFault ({ .kind = "drop",
                                .path = "/artifacts/aurora-keys/Samples.bin",
                                .method = "GET",
                                .service = "files",
                                .count = 2,
                                .parameters = { { "after", 65536 } } });
        openLibrary();
        // Set after the library is open, since the sign-in and the first list need a service that
        // is reachable. The drop fault above could be set earlier because nothing asks for the
        // samples before the click.
        net.standin.addFault ({ .kind = "status", .path = "/api/v1/status", .parameters = { { "status", 503 } } });
        ASSERT_TRUE (click ({ "product1", "button1" }));
        ASSERT_TRUE (waitForProduct (aurora, veskIds::installStatus, veskIds::installFailed.toString()));
        ASSERT_EQ (productValue (aurora, veskIds::errorCode), "Install_DownloadFail");
        // The program must have noticed the loss before the faults are cleared. Otherwise there
        // would be no return of the network to notice, and nothing here clicks Retry in its place.
        ASSERT_TRUE (waitFor ([this] { return valueOf ("", veskIds::isOffline) == "1"; }));

        net.standin.clearFaults();
        ASSERT_TRUE (waitForProduct (aurora, veskIds::productStatus, veskIds::upToDate.toString()));
        std::vector<std::string> ranges;
        for (const auto& request : net.standin.requests())
            if (request.path == "/artifacts/aurora-keys/Samples.bin")
                ranges.push_back (request.header ("Range").value_or ("none"));
        // back() on an empty vector is undefined, so the test stops here if no request was
        // recorded. The last request is the one that succeeded; a Range header on it means that it
        // asked for a part of the file and not for the whole.
        ASSERT_FALSE (ranges.empty());
        EXPECT_NE (ranges.back(), "none") << "the new try started again from byte 0";
    }

    TEST_F (ProductPages, SaysWhyAnInstallFailedAndRetriesIt)
    {
        // The samples announce more bytes than any disk holds.
        nlohmann::json samplesSize;
        // Done before the library opens, so that the first list already carries the impossible
        // size. The right one is copied out first, as the second edit needs it.
        editCatalogue (net.standin,
                       [&] (nlohmann::json& catalogue)
                       {
                           auto& size = samplesArtifact (catalogue)["size"];
                           samplesSize = size;
                           size = 4'000'000'000'000'000;
                       });
        openLibrary();
        ASSERT_TRUE (click ({ "product1", "button1" }));
        ASSERT_TRUE (waitForProduct (aurora, veskIds::installStatus, veskIds::installFailed.toString()));
        EXPECT_EQ (productValue (aurora, veskIds::errorCode), "Install_DiskFull");
        EXPECT_EQ (textOf ({ "product1", "button1", "label" }), "Retry");
        expectLooksLike ("products_install_failed");

        // With the sizes right again, the same button installs.
        editCatalogue (net.standin,
                       [&] (nlohmann::json& catalogue) { samplesArtifact (catalogue)["size"] = samplesSize; });
        ASSERT_TRUE (runLua ("app.vesk.library.refreshNow ()"));
        ASSERT_TRUE (
            waitForProduct (aurora, veskIds::productDetail, "v2.1.0 available to download and install (212kB)"));
        ASSERT_TRUE (click ({ "product1", "button1" }));
        EXPECT_TRUE (waitForProduct (aurora, veskIds::productStatus, veskIds::upToDate.toString()));
    }

    TEST_F (ProductPages, ChangesAProductsFoldersThroughTheFolderChooser)
    {
        // Collects the folder choosers the program opens, so that the test can read each request
        // and answer it with closeLast. An answered chooser leaves the list, which is why the size
        // is 1 again after the second one opens.
        RecordedDialogs dialogs;
        openLibrary();
        ASSERT_TRUE (click ({ "product1", "button2" })) << "no Folders button";
        // The product is not installed, so the chooser opens on the first click. With files in
        // place the row would ask for confirmation first.
        ASSERT_TRUE (click ({ "product1", "folders", "content", "change" }));
        ASSERT_EQ (dialogs.opened.size(), 1u);
        EXPECT_EQ (dialogs.opened[0].request.title, "Choose the folder for Aurora Keys");
        EXPECT_EQ (dialogs.opened[0].request.startFolder, documents().getChildFile ("Tolvin Audio/Aurora Keys"));

        // A new folder, empty: taken, and the base follows it.
        const auto elsewhere = temp / "elsewhere/Tolvin Audio/Aurora Keys";
        ASSERT_TRUE (elsewhere.createDirectory());
        dialogs.closeLast ({ elsewhere });
        const auto location = product ("library", aurora).getChildWithProperty (ids::objectName, "contentLocation");
        const auto base = product ("library", aurora).getChildWithProperty (ids::objectName, "contentLocationBase");
        EXPECT_EQ (location.getProperty (veskIds::status).toString(), "success");
        EXPECT_EQ (textOf ({ "product1", "folders", "content", "path" }), elsewhere.getFullPathName());
        EXPECT_EQ (textOf ({ "product1", "folders", "content", "status" }), "Saved");
        // The base is the chosen folder without its last two levels: elsewhere/Tolvin Audio/Aurora
        // Keys gives elsewhere.
        EXPECT_EQ (textOf ({ "product1", "folders", "base", "path" }), (temp / "elsewhere").getFullPathName());

        // A file is no folder: refused and said beside the setting; the base stays with the folder in force.
        const auto file = temp / "a file";
        ASSERT_TRUE (file.replaceWithText ("x"));
        ASSERT_TRUE (click ({ "product1", "folders", "content", "locate" }));
        ASSERT_EQ (dialogs.opened.size(), 1u);
        dialogs.closeLast ({ file });
        EXPECT_EQ (location.getProperty (veskIds::status).toString(), "errorNotADirectory");
        EXPECT_EQ (textOf ({ "product1", "folders", "content", "status" }), "That is a file, not a folder.");
        EXPECT_EQ (base.getProperty (ids::value).toString(), (temp / "elsewhere").getFullPathName());

        // A cancelled chooser tries nothing.
        ASSERT_TRUE (click ({ "product1", "folders", "content", "change" }));
        dialogs.closeLast ({});
        // Still the refusal of the file from the step before. Trying a folder would have replaced
        // it, so the unchanged status shows that the empty answer was dropped.
        EXPECT_EQ (location.getProperty (veskIds::status).toString(), "errorNotADirectory");
    }

    // "Change…" asks for a new, empty folder; "Locate…" for one that already holds the product's files.
    TEST_F (ProductPages, LocatesFilesAlreadyThereWhereChangeWantsAnEmptyFolder)
    {
        RecordedDialogs dialogs;
        openLibrary();
        ASSERT_TRUE (click ({ "product1", "button1" }));
        ASSERT_TRUE (waitForProduct (aurora, veskIds::productStatus, veskIds::upToDate.toString()));
        // The copy holds the same files as the installed folder, so one folder can serve both
        // attempts below: Change refuses it for not being empty, and Locate accepts it for what is
        // in it.
        const auto copy = temp / "copy/Tolvin Audio/Aurora Keys";
        ASSERT_TRUE (documents().getChildFile ("Tolvin Audio/Aurora Keys").copyDirectoryTo (copy));
        const auto location = product ("library", aurora).getChildWithProperty (ids::objectName, "contentLocation");

        ASSERT_TRUE (click ({ "product1", "button2" }));
        ASSERT_TRUE (click ({ "product1", "folders", "content", "change" }));
        // The product is installed, so the first click brings up a question and the same widget
        // becomes its Continue button. The chooser opens on this second click.
        ASSERT_TRUE (click ({ "product1", "folders", "content", "change" })) << "no Continue…";
        ASSERT_EQ (dialogs.opened.size(), 1u);
        dialogs.closeLast ({ copy });
        EXPECT_EQ (location.getProperty (veskIds::status).toString(), "errorExistsAndNotEmpty");
        EXPECT_EQ (textOf ({ "product1", "folders", "content", "status" }),
                   "That folder is not empty. Choose an empty one, or locate the files.");

        // Locate opens its chooser without a question, even for an installed product. One click is
        // enough, because the refusal has put the row back to its normal buttons.
        ASSERT_TRUE (click ({ "product1", "folders", "content", "locate" }));
        dialogs.closeLast ({ copy });
        EXPECT_EQ (location.getProperty (veskIds::status).toString(), "success");
        EXPECT_EQ (textOf ({ "product1", "folders", "content", "path" }), copy.getFullPathName());
    }

    // No file moves with the folder: the row asks first, and the product's state follows the folder at once.
    TEST_F (ProductPages, AsksBeforeMovingTheFolderOfAnInstalledProductAndShowsWhatFollows)
    {
        RecordedDialogs dialogs;
        openLibrary();
        ASSERT_TRUE (click ({ "product1", "button1" }));
        ASSERT_TRUE (waitForProduct (aurora, veskIds::productStatus, veskIds::upToDate.toString()));
        const auto installed = documents().getChildFile ("Tolvin Audio/Aurora Keys");
        ASSERT_TRUE (click ({ "product1", "button2" }));
        EXPECT_EQ (textOf ({ "product1", "folders", "base", "caption" }),
                   "Base folder · holds Tolvin Audio/Aurora Keys");

        ASSERT_TRUE (click ({ "product1", "folders", "content", "change" }));
        // The question comes before any chooser. While it stands, the row's two fields carry its
        // words: the status shows the question, and the path gives way to the explanation.
        EXPECT_TRUE (dialogs.opened.empty());
        EXPECT_EQ (textOf ({ "product1", "folders", "content", "status" }), "Change the folder?");
        EXPECT_EQ (textOf ({ "product1", "folders", "content", "path" }),
                   "The files stay here; locate or install them in the new one.");
        // During the question this widget is Cancel, not Locate. The path returning and the list
        // of choosers staying empty show that it did not act as Locate.
        ASSERT_TRUE (click ({ "product1", "folders", "content", "locate" })) << "no Cancel";
        EXPECT_EQ (textOf ({ "product1", "folders", "content", "path" }), installed.getFullPathName());
        EXPECT_TRUE (dialogs.opened.empty());

        const auto empty = temp / "empty";
        ASSERT_TRUE (empty.createDirectory());
        ASSERT_TRUE (click ({ "product1", "folders", "content", "change" }));
        ASSERT_TRUE (click ({ "product1", "folders", "content", "change" })) << "no Continue…";
        ASSERT_EQ (dialogs.opened.size(), 1u);
        dialogs.closeLast ({ empty });
        // The new folder has none of the product's files, and this status follows from the folder
        // change alone, with no refresh or click in between.
        ASSERT_TRUE (waitForProduct (aurora, veskIds::productStatus, veskIds::contentAbsent.toString()));
        // The base stays two levels up, and says what lies between.
        EXPECT_EQ (textOf ({ "product1", "folders", "base", "caption" }),
                   juce::String::fromUTF8 ("Base folder · holds ")
                       + empty.getRelativePathFrom (empty.getParentDirectory().getParentDirectory()));
        // The files are still in the old folder, which is what lets the next step find them there.
        EXPECT_TRUE (installed.getChildFile ("Aurora Keys/Samples.bin").existsAsFile());

        // Back to the files: installed again, with nothing fetched.
        ASSERT_TRUE (click ({ "product1", "folders", "content", "locate" }));
        dialogs.closeLast ({ installed });
        EXPECT_TRUE (waitForProduct (aurora, veskIds::productStatus, veskIds::upToDate.toString()));
    }

    TEST_F (ProductPages, ProductsThatLeaveTheListAreHiddenAndComeBackInTheirPlace)
    {
        openLibrary();
        // Looks the card up at each call, so it gives the position after the latest layout.
        // cirrusTop is taken now, while all three cards are showing, to compare with once Nimbus
        // Verb is back.
        const auto top = [this] (const char* card) { return widget ({ card })->getY(); };
        const auto cirrusTop = top ("product3");

        nlohmann::json nimbus;
        editCatalogue (net.standin,
                       [&] (nlohmann::json& catalogue)
                       {
                           // Copied before the erase, which moves the later products down by one
                           // index. The copy is put back at the same index further on.
                           nimbus = catalogue["owned"][1];
                           catalogue["owned"].erase (1);
                       });
        ASSERT_TRUE (runLua ("app.vesk.library.refreshNow ()"));
        // A product missing from the new list keeps its node and its card, and is marked hidden.
        // That is why product2 can still be looked up below and Cirrus Pads keeps the name
        // product3.
        ASSERT_TRUE (waitForProduct ("Nimbus Verb", veskIds::isHidden, "1"));
        EXPECT_FALSE (widget ({ "product2" })->isVisible());
        EXPECT_EQ (top ("product3"), top ("product2")) << "Cirrus Pads moved up into the free place";
        // The summary counts the cards on show: three less the hidden one. After the return and
        // the purchase it is 3 + 1 = 4.
        EXPECT_EQ (textOf ({ "summary" }), "2 products");

        // Back, with a product bought meanwhile, which comes last.
        editCatalogue (net.standin,
                       [&] (nlohmann::json& catalogue)
                       {
                           catalogue["owned"].insert (catalogue["owned"].begin() + 1, nimbus);
                           auto bought = catalogue["discover"][0];
                           // An owned record is made from the first product and iteration of an
                           // offer. It has no artifacts, which is enough for a card to appear.
                           catalogue["owned"].push_back ({ { "product", bought["products"][0] },
                                                           { "iteration", bought["iterations"][0] },
                                                           { "artifacts", nlohmann::json::array() } });
                       });
        ASSERT_TRUE (runLua ("app.vesk.library.refreshNow ()"));
        ASSERT_TRUE (waitForProduct ("Nimbus Verb", veskIds::isHidden, "0"));
        // The returning product reuses its card, but the bought one needs a new card, which may
        // come after the property has changed. Waiting for it keeps the lookups below from meeting
        // a null pointer.
        ASSERT_TRUE (waitFor ([this] { return widget ({ "product4" }) != nullptr; }));
        EXPECT_TRUE (widget ({ "product2" })->isVisible());
        EXPECT_EQ (top ("product3"), cirrusTop);
        EXPECT_GT (top ("product4"), cirrusTop);
        EXPECT_EQ (textOf ({ "product4", "name" }), "Strata Drums");
        EXPECT_EQ (textOf ({ "summary" }), "4 products");
    }

    TEST_F (ProductPages, AFailedRefreshIsSaidAboveTheCardsItKeeps)
    {
        openLibrary();
        net.standin.addFault ({ .kind = "status", .path = "/api/v1/vesk/owned", .service = "api" });
        ASSERT_TRUE (runLua ("app.vesk.library.refreshNow ()"));
        // This code differs from the one awaited after the service has stopped, so neither wait
        // can be satisfied by the result of the other refresh.
        ASSERT_TRUE (waitForValue ("library", veskIds::errorCode, "Api_ServerErr"));
        EXPECT_TRUE (widget ({ "notice" })->isVisible());
        EXPECT_EQ (textOf ({ "notice", "message" }),
                   "The list could not be refreshed. The Tolvin service is having trouble right now. Please try "
                   "again in a few minutes.");
        EXPECT_TRUE (widget ({ "product1" })->isVisible());
        EXPECT_GT (widget ({ "product1" })->getY(), widget ({ "notice" })->getBottom());

        // A lost network is the program's banner's to tell, not the list's.
        net.standin.stop();
        ASSERT_TRUE (runLua ("app.vesk.library.refreshNow ()"));
        ASSERT_TRUE (waitForValue ("library", veskIds::errorCode, "Api_NetworkErr"));
        EXPECT_FALSE (widget ({ "notice" })->isVisible());
    }

    // What a card offers in each state of its product and its job.
    TEST_F (ProductPages, OffersTheButtonsOfEachState)
    {
        // The first two fields are the product's status and its job's status. A pending or running
        // job takes every button away whatever the product's status, and a failed one turns its
        // action into a retry. The Folders button is not in these lists, although a card shows it
        // during an install: it does not come from buttonsOf.
        struct Case
        {
            const char* productStatus;
            const char* installStatus;
            const char* buttons; // label:function or label:page, in order
            // The default serves the cases that leave the address out. The one that sets it empty
            // shows that a free product without a page offers no Get.
            const char* productUrl = "https://tolvin.example/p";
        };
        const Case cases[] = {
            { "installAvailable", "", "Install:productAction" },
            { "updateAvailable", "", "Update:productAction Uninstall:productUninstall" },
            { "upToDate", "", "Uninstall:productUninstall" },
            { "installPaused", "", "Resume:productAction Uninstall:productUninstall" },
            { "contentPartial", "", "Repair:productAction Uninstall:productUninstall" },
            { "freelyAvailable", "", "Get:https://tolvin.example/p" },
            { "freelyAvailable", "", "", "" },
            { "noInstallAvailable", "", "" },
            { "installAvailable", "installPending", "" },
            { "updateAvailable", "installing", "" },
            { "upToDate", "uninstalling", "" },
            { "installAvailable", "installFailed", "Retry:productAction" },
            { "updateAvailable", "installFailed", "Retry:productAction Uninstall:productUninstall" },
            { "upToDate", "uninstallFailed", "Retry uninstall:productUninstall" },
        };
        openWindow();
        // Both names are Lua globals on purpose, as each case below runs as a separate piece of
        // script. The module is called with plain tables, so no sign-in and no product list is
        // needed.
        ASSERT_TRUE (runLua ("actions = require ('vesk.product_actions')\n"
                             "function buttonsOf (productStatus, installStatus, productUrl)\n"
                             "    local shown = {}\n"
                             "    local product = { productStatus = productStatus, installStatus = installStatus,\n"
                             "                      productUrl = productUrl }\n"
                             "    for _, button in ipairs (actions.buttonsOf (product)) do\n"
                             "        shown[#shown + 1] = button.label .. ':' .. (button.call or button.url)\n"
                             "    end\n"
                             "    return table.concat (shown, ' ')\n"
                             "end"));
        for (const auto& c : cases)
        {
            // The result is also passed as the assertion's message, so a failing case prints the
            // buttons it got.
            const auto check = juce::String ("local shown = buttonsOf ('") + c.productStatus + "', '" + c.installStatus
                               + "', '" + c.productUrl + "')\nassert (shown == '" + c.buttons + "', shown)";
            EXPECT_TRUE (runLua (check)) << c.productStatus << " " << c.installStatus;
        }
        // Keeps what was logged up to here from being judged in TearDown.
        log.clear();
    }

    TEST_F (ProductPages, DiscoverShowsTheOffers)
    {
        openLibrary();
        ASSERT_TRUE (showPage ("Discover"));
        // The offers have pictures of their own, which the wait for the library did not cover.
        // Without this the comparison could catch a card still without its picture.
        ASSERT_TRUE (waitForPictures ("discover"));
        ASSERT_EQ (veskNode ("discover").getNumChildren(), 2);
        EXPECT_EQ (textOf ({ "product1", "button1", "label" }), "Get");
        expectLooksLike ("products_discover");

        // "Get" opens the offer's page, where it is bought or claimed.
        ASSERT_TRUE (runLua ("require ('tolvin.system').launchUrl = function (url) openedPage = url end"));
        ASSERT_TRUE (click ({ "product1", "button1" }));
        const auto page = veskNode ("discover").getChild (0).getProperty (veskIds::productUrl).toString();
        ASSERT_TRUE (page.startsWith ("https://tolvin.example/products/")) << page;
        // If nothing was opened, openedPage is nil; tostring turns that into a readable message.
        EXPECT_TRUE (runLua ("assert (openedPage == '" + page + "', tostring (openedPage))"));
    }

    TEST_F (ProductPages, SettingsChooseTheInstallLocationAndSendTheLogs)
    {
        RecordedDialogs dialogs;
        openLibrary();
        ASSERT_TRUE (showPage ("Settings"));

        ASSERT_TRUE (click ({ "location", "change" }));
        ASSERT_EQ (dialogs.opened.size(), 1u);
        EXPECT_EQ (dialogs.opened[0].request.title, "Choose where new products are installed");
        // A fixed path gives the picture the same text on each run.
        dialogs.closeLast ({ juce::File ("/tmp") });
        ASSERT_TRUE (waitForValue ("settings.installLocation", veskIds::status, "success"));
        EXPECT_EQ (textOf ({ "location", "path" }), "/tmp");
        expectLooksLike ("products_settings");

        ASSERT_TRUE (click ({ "logs", "send" }));
        ASSERT_TRUE (waitForValue ("settings.submitLogs", veskIds::successMsg,
                                   "Your logs have been uploaded. Please notify support."));
        EXPECT_EQ (textOf ({ "logs", "outcome" }), "Your logs have been uploaded. Please notify support.");
        // The second sending follows at once, and its refusal is expected. It arrives in a
        // property of its own, and the shared outcome line must then show it in place of the
        // earlier success.
        ASSERT_TRUE (click ({ "logs", "send" }));
        ASSERT_TRUE (waitForValue ("settings.submitLogs", veskIds::errorMsg,
                                   "Error: You submitted logs recently. Contact support."));
        EXPECT_EQ (textOf ({ "logs", "outcome" }), "Error: You submitted logs recently. Contact support.");
    }
} // namespace
} // namespace tolvin::test
