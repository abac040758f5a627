/*
 * Tests chooseDirectory mostly as a Lua script sees it, with RecordedDialogs in place of a real
 * folder chooser. A call records a request and returns; the test then closes the dialog with
 * folders or with none, and the callback may not run before that. Callbacks report through the Lua
 * global chosen, and errors show up in log. Two tests put a reload, or the end of the controller,
 * between opening and closing.
 */
#include "app/script_utility_functions.h"

#include "tests/app/vesk_tree_fixture.h"
#include "tests/support/case_name.h"
#include "tests/support/scripting/recorded_dialogs.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tolvin::test
{
namespace
{
    constexpr const char* functionPath = "app.vesk.settings.utilityFunctions.chooseDirectory";

    class ScriptUtilityFunctionsTest : public VeskTreeFixture
    {
    protected:
        void SetUp() override
        {
            // Has to come first: makeController uses runtime and utilityFunctions, which belong to
            // the base fixture.
            VeskTreeFixture::SetUp();
            makeController();
        }

        void makeController()
        {
            connector = std::make_unique<LuaCallbackConnectorImpl> (*runtime);
            functions = std::make_unique<ScriptUtilityFunctions> (utilityFunctions, *connector);
        }

        /** Calls chooseDirectory from Lua with the arguments' Lua text. */
        void choose (const std::string& arguments) { eval (std::string (functionPath) + " (" + arguments + ")"); }

        /** Closes the dialog opened last with the folder chosen. */
        void closeChoosing (const juce::File& folder) { dialogs.closeLast ({ folder }); }

        /** The global the callbacks of these tests write. */
        lua::Object chosen() const { return eval ("return chosen"); }

        static juce::String home()
        {
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
        }

        RecordedDialogs dialogs;
        TempFolder temp;
        // Declared before functions, which is built from it, so that it is destroyed after it.
        std::unique_ptr<LuaCallbackConnectorImpl> connector;
        std::unique_ptr<ScriptUtilityFunctions> functions;
    };

    struct ArgumentCase
    {
        const char* what;
        std::string arguments;
        juce::String title;
        /** Empty: the home folder. */
        juce::String folder;
    };

    std::ostream& operator<< (std::ostream& stream, const ArgumentCase& c)
    {
        return stream << c.what;
    }

    // A value that is neither a string nor a number counts as left out: a table as title and true
    // as folder give the default title and the home folder. Numbers are turned into text, so 3,
    // 4.5 gives the title "3" and the folder "4.5".
    const ArgumentCase argumentCases[] = {
        { "no arguments", "", ScriptUtilityFunctions::defaultTitle, {} },
        { "a title and a folder", "'Content folder', '/srv/sounds'", "Content folder", "/srv/sounds" },
        { "numbers as their text", "3, 4.5", "3", "4.5" },
        { "values without a text", "{}, true", ScriptUtilityFunctions::defaultTitle, {} },
        { "nils", "nil, nil, nil", ScriptUtilityFunctions::defaultTitle, {} },
    };

    class ScriptUtilityFunctionsArguments : public ScriptUtilityFunctionsTest,
                                            public ::testing::WithParamInterface<ArgumentCase>
    {
    };

    TEST_P (ScriptUtilityFunctionsArguments, OpenAFolderChooserAndReturnAtOnce)
    {
        const auto& c = GetParam();
        choose (c.arguments);
        // The dialog has not been closed yet, so getting here with one request recorded shows that
        // the Lua call did not wait for an answer.
        ASSERT_EQ (dialogs.opened.size(), 1u);
        const auto& request = dialogs.opened.back().request;
        EXPECT_EQ (request.title, c.title);
        EXPECT_EQ (request.startFolder, c.folder.isEmpty() ? juce::File (home()) : juce::File (c.folder));
        EXPECT_EQ (request.pattern, "*");
        // An exact comparison: an additional flag, such as one for selecting files, would fail it.
        EXPECT_EQ (request.flags,
                   juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::openMode);

        // None of the cases passes a callback, so the chosen folder has to be dropped without an
        // error in the log.
        closeChoosing (temp.get());
        EXPECT_EQ (log.texts(), std::vector<std::string> {});
    }

    INSTANTIATE_TEST_SUITE_P (Arguments, ScriptUtilityFunctionsArguments, ::testing::ValuesIn (argumentCases),
                              NameFromWhat());

    TEST_F (ScriptUtilityFunctionsTest, TheCallbackGetsTheChosenFolderOnceTheDialogCloses)
    {
        choose ("'Pick', '/', function (path, extra) chosen = { path, extra } end");
        EXPECT_EQ (chosen().type(), lua::Type::nil) << "called before the dialog closed";

        // Two folders come back, but the callback gets the first one alone: extra stays nil, and
        // so does chosen[2].
        dialogs.closeLast ({ temp / "first", temp / "second" });
        EXPECT_EQ (value<std::string> ("chosen[1]"), (temp / "first").getFullPathName().toStdString());
        EXPECT_EQ (eval ("return chosen[2]").type(), lua::Type::nil);
    }

    TEST_F (ScriptUtilityFunctionsTest, ACancelledDialogCallsNothing)
    {
        choose ("'Pick', '/', function (path) chosen = path end");
        // An empty list stands for a cancelled dialog. The callback must not be called with nil or
        // an empty path instead.
        dialogs.closeLast ({});
        EXPECT_EQ (chosen().type(), lua::Type::nil);
        EXPECT_EQ (log.texts(), std::vector<std::string> {});
    }

    TEST_F (ScriptUtilityFunctionsTest, ACallbackThatRaisesAnErrorIsLoggedAndTheNextDialogStillAnswers)
    {
        choose ("'Pick', '/', function () error ('no such drive') end");
        closeChoosing (temp.get());
        ASSERT_EQ (log.texts().size(), 1u);
        // Searched for instead of compared, since Lua's error puts the position in the script in
        // front of the message.
        EXPECT_NE (log.texts()[0].find ("no such drive"), std::string::npos) << log.texts()[0];

        choose ("'Pick', '/', function (path) chosen = path end");
        closeChoosing (temp.get());
        EXPECT_EQ (value<std::string> ("chosen"), temp.get().getFullPathName().toStdString());
    }

    TEST_F (ScriptUtilityFunctionsTest, ACallbackThatIsNoFunctionIsNeverCalled)
    {
        // The table could be called through its __call, yet only a value of type function is
        // accepted. The string is the name of an existing Lua function and must not be looked up.
        for (const char* callback :
             { "setmetatable ({}, { __call = function () chosen = 'called' end })", "42", "'print'" })
        {
            choose (std::string ("'Pick', '/', ") + callback);
            closeChoosing (temp.get());
            EXPECT_EQ (chosen().type(), lua::Type::nil) << callback;
        }
        EXPECT_EQ (log.texts(), std::vector<std::string> {});
    }

    TEST_F (ScriptUtilityFunctionsTest, ADialogThatClosesAfterAReloadCallsNothing)
    {
        choose ("'Pick', '/', function (path) chosen = path end");
        // The callback dates from before the reload. Closing the dialog afterwards must neither
        // call it nor log an error.
        reload();
        closeChoosing (temp.get());
        EXPECT_EQ (chosen().type(), lua::Type::nil);
        EXPECT_EQ (log.texts(), std::vector<std::string> {});
    }

    TEST_F (ScriptUtilityFunctionsTest, ADialogThatClosesAfterItsControllerWentCallsNothing)
    {
        choose ("'Pick', '/', function (path) chosen = path end");
        // The dialog is still open when its controller is destroyed, so closing it must not rely
        // on that object.
        functions.reset();
        closeChoosing (temp.get());
        EXPECT_EQ (chosen().type(), lua::Type::nil);
        choose ("");
        // The dialog closed above is no longer in the list, so an entry here could come only from
        // the second call.
        EXPECT_TRUE (dialogs.opened.empty()) << "the function of a controller that went opened a dialog";
    }

    TEST_F (ScriptUtilityFunctionsTest, ANodeWithoutALuaObjectGetsNoFunction)
    {
        // A tree made on its own, outside the fixture's, has no Lua object, so the controller has
        // no runtime. Calling its C++ method directly must then return without opening a dialog.
        const DataTree unmirrored ("Info");
        ScriptUtilityFunctions detached (unmirrored, *connector);
        EXPECT_EQ (detached.getRuntime(), nullptr);
        log.clear();
        detached.chooseDirectory ({}, {}, {});
        EXPECT_TRUE (dialogs.opened.empty());
    }
} // namespace
} // namespace tolvin::test
