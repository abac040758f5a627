/*
 * Drives InstallLocationSettingController through its node: a test writes a path to the value
 * property, the controller passes it to a setter, and the name of the result appears in the status
 * property. The first fixture supplies a recording setter, a fake folder in force and a hand-fired
 * timer, so results and time are under the test's control. The second uses the real getter and
 * setter for the default content folder over preferences in temporary folders. Properties that the
 * controller should find at construction must be set before it is built.
 */
#include "app/install_location_setting.h"

#include "app/preferences.h"
#include "foundation/identifiers.h"
#include "foundation/vesk_identifiers.h"
#include "tests/app/manual_timer.h"
#include "tests/app/preferences_fixture.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    using Result = ContentFolderResult;

    /** One call of the setter. */
    struct Attempt
    {
        juce::String path;
        bool findExisting;

        // Lets a test compare the whole vector of attempts at once, which checks their number and
        // order as well as their contents.
        bool operator== (const Attempt&) const = default;
    };

    void PrintTo (const Attempt& attempt, std::ostream* out)
    {
        *out << attempt.path << (attempt.findExisting ? " (find existing)" : " (new)");
    }

    /** A controller on an "Info" node whose setter records its calls and
        answers what the test says; the folder in force starts as "/srv/in-force". */
    class InstallLocation : public ::testing::Test
    {
    protected:
        // Called by each test instead of from SetUp, so that a test can first put properties on
        // the node.
        void makeController()
        {
            auto manual = std::make_unique<test::ManualTimer>();
            // The raw pointer is taken before ownership moves into the controller below. Use it
            // only while that controller exists.
            timer = manual.get();
            controller = std::make_unique<InstallLocationSettingController> (
                node, [this] { return inForce; },
                [this] (const juce::File& folder, bool findExisting)
                {
                    // Records the path as the File holds it, not the text written to the node, so
                    // a path that was turned into an empty File shows up as "".
                    attempts.push_back ({ folder.getFullPathName(), findExisting });
                    // Only an accepted folder changes what the getter returns. After a failure,
                    // inForce and the node's value can therefore differ, and the tests check both.
                    if (answer == Result::success)
                        inForce = folder;
                    return answer;
                },
                std::move (manual));
            // Set after construction, so changes counts only calls made from here on.
            controller->onChanged = [this] { ++changes; };
        }

        void setValue (const juce::String& path) { node.setProperty (ids::value, path, nullptr); }
        juce::String value() const { return node.getProperty (ids::value).toString(); }
        // An absent property and a cleared one both read as "". Tests that must tell them apart
        // use hasProperty.
        juce::String status() const { return node.getProperty (veskIds::status).toString(); }

        DataTree node { "Info" };
        juce::File inForce { "/srv/in-force" };
        Result answer = Result::success;
        std::vector<Attempt> attempts;
        int changes = 0;
        test::ManualTimer* timer = nullptr;
        // Declared last so that it is destroyed first, while the node and the members its
        // callbacks use still exist.
        std::unique_ptr<InstallLocationSettingController> controller;
    };

    TEST_F (InstallLocation, ShowsTheFolderInForceWhateverTheScriptWroteWithoutAnAttempt)
    {
        // Written before the controller exists, so this text must be replaced by the folder in
        // force and not be treated as a user's choice.
        setValue ("/srv/from-script");
        makeController();

        EXPECT_EQ (value(), "/srv/in-force");
        EXPECT_TRUE (attempts.empty());
        EXPECT_FALSE (node.hasProperty (veskIds::status));
        EXPECT_EQ (changes, 0);
    }

    TEST_F (InstallLocation, WritingTheTextValueAlreadyHoldsMakesNoAttempt)
    {
        makeController();
        // Construction has already put this same text in value, so writing it again changes
        // nothing and must not reach the setter.
        setValue ("/srv/in-force");

        EXPECT_TRUE (attempts.empty());
        EXPECT_FALSE (node.hasProperty (veskIds::status));
    }

    TEST_F (InstallLocation, HandsThePathAndTheFindingFlagToTheSetter)
    {
        node.setProperty (veskIds::isFindingExistingContent, true, nullptr);
        makeController();
        setValue ("/srv/a");
        // The flag is changed after construction to show that it is read at each attempt. Changing
        // it makes no attempt by itself: three paths are written and exactly three attempts are
        // expected.
        node.setProperty (veskIds::isFindingExistingContent, false, nullptr);
        setValue ("/srv/b");
        // A relative path must arrive as an empty folder, not be resolved against the working
        // directory of the process.
        setValue ("relative/c");

        EXPECT_EQ (attempts, (std::vector<Attempt> { { "/srv/a", true }, { "/srv/b", false }, { "", false } }));
    }

    TEST_F (InstallLocation, SuccessCallsOnChangedOnceAndIsClearedFiveSecondsLater)
    {
        makeController();
        setValue ("/srv/new");

        EXPECT_EQ (status(), "success");
        EXPECT_EQ (changes, 1);
        // Fatal on failure, because the delay and the firing below mean nothing without a pending
        // timer.
        ASSERT_TRUE (timer->isPending());
        EXPECT_EQ (timer->lastDelay(), 5000);
        EXPECT_EQ (value(), "/srv/new");

        // Stands for the end of the 5000 ms without waiting. Clearing the status is not a change
        // of folder, so changes must stay at 1.
        timer->fire();
        EXPECT_EQ (status(), "");
        EXPECT_EQ (changes, 1);
    }

    TEST_F (InstallLocation, AFailureAfterASuccessKeepsItsNameAndTheFolderInForce)
    {
        makeController();
        setValue ("/srv/new");
        answer = Result::errorWriteProtected;
        setValue ("/srv/locked");

        // The first success left a clearing timer pending. The failure has to cancel it, or the
        // timer would soon wipe the error name from status.
        EXPECT_FALSE (timer->isPending());
        timer->fire();
        EXPECT_EQ (status(), "errorWriteProtected");
        // The refused text stays in value for the user to see, while the folder in force remains
        // the one accepted before.
        EXPECT_EQ (value(), "/srv/locked");
        EXPECT_EQ (inForce.getFullPathName(), "/srv/new");
        EXPECT_EQ (changes, 1);
    }

    TEST_F (InstallLocation, ASecondSuccessStartsTheFiveSecondsAgain)
    {
        makeController();
        setValue ("/srv/one");
        // Clears the first success, so the "success" read below can only come from the second
        // write.
        timer->fire();
        setValue ("/srv/two");

        EXPECT_EQ (status(), "success");
        EXPECT_TRUE (timer->isPending());
        EXPECT_EQ (changes, 2);
    }

    TEST_F (InstallLocation, WorksWithoutAnOnChangedCallback)
    {
        makeController();
        // Calling an empty std::function throws, so the controller has to test the callback before
        // using it.
        controller->onChanged = nullptr;
        setValue ("/srv/new");

        EXPECT_EQ (status(), "success");
    }

    struct NameCase
    {
        std::string what;
        Result result;
        const char* status;
    };

    // InstallLocation already derives from testing::Test, so only the parameter interface is
    // added; TestWithParam would bring in a second Test base.
    class ResultName : public InstallLocation, public ::testing::WithParamInterface<NameCase>
    {
    };

    TEST_P (ResultName, IsWrittenToStatus)
    {
        const auto& c = GetParam();
        makeController();
        answer = c.result;
        setValue ("/srv/tried");

        EXPECT_EQ (status(), c.status);
        EXPECT_EQ (changes, c.result == Result::success ? 1 : 0);
    }

    // Results 0 to 6 each have a name of their own. The casts to 7 and -1 lie outside that range
    // and must be written as "errorInternal", so status never stays empty after an attempt.
    INSTANTIATE_TEST_SUITE_P (InstallLocation, ResultName,
                              ::testing::Values (NameCase { "0", Result::success, "success" },
                                                 NameCase { "1", Result::errorNotADirectory, "errorNotADirectory" },
                                                 NameCase { "2", Result::errorDoesNotExist, "errorDoesNotExist" },
                                                 NameCase { "3", Result::errorContentNotFound, "errorContentNotFound" },
                                                 NameCase { "4", Result::errorExistsAndNotEmpty,
                                                            "errorExistsAndNotEmpty" },
                                                 NameCase { "5", Result::errorWriteProtected, "errorWriteProtected" },
                                                 NameCase { "6", Result::errorInternal, "errorInternal" },
                                                 NameCase { "7", static_cast<Result> (7), "errorInternal" },
                                                 NameCase { "minus 1", static_cast<Result> (-1), "errorInternal" }),
                              test::NameFromWhat());

    /** The add-on's controller over this user's global preferences, in temporary folders. */
    class DefaultContentFolder : public test::PreferencesFolders
    {
    protected:
        // Runs before the base class is destroyed, so a folder locked by a case is writable again
        // by the time the temporary folders are dealt with.
        ~DefaultContentFolder() override
        {
            if (readOnly)
                readOnly->setReadOnly (false);
        }

        void SetUp() override
        {
            // The timer argument is left at its default, since these tests look at the status
            // right after the write and never wait for it to be cleared.
            controller = std::make_unique<InstallLocationSettingController> (node, &getDefaultContentFolder,
                                                                             &setDefaultContentFolder);
        }

        // Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns a File.
        juce::File made (const char* relative, bool asFile = false) const
        {
            const auto file = temp / relative;
            EXPECT_TRUE (asFile ? file.create().wasOk() : file.createDirectory().wasOk());
            return file;
        }

        // Asks the preferences instead of the node, because the node's value also keeps a path
        // that was refused.
        std::string recorded() const
        {
            return GlobalPreferences().getDefaultContentDirectory().getFullPathName().toStdString();
        }

        std::optional<juce::File> readOnly;
        DataTree node { "Info" };
        std::unique_ptr<InstallLocationSettingController> controller;
    };

    TEST_F (DefaultContentFolder, StartsAtTheSharedDocumentsFolder)
    {
        EXPECT_EQ (node.getProperty (ids::value).toString().toStdString(), path ("documents"));
    }

    // Declared ahead because the two types need each other: FolderCase takes the fixture in a
    // callback, and the fixture takes FolderCase as its parameter type.
    class DefaultContentFolderChoice;

    struct FolderCase
    {
        std::string what;
        /** Lays out what the case needs and gives the path tried. */
        std::function<juce::String (DefaultContentFolderChoice&)> path;
        const char* status;
        // Set for a case whose result depends on file permissions, which do not hold root back.
        bool needsPermissions = false;
    };

    // Makes the protected helpers public, because the lambdas in the table are not members of the
    // fixture.
    class DefaultContentFolderChoice : public DefaultContentFolder, public ::testing::WithParamInterface<FolderCase>
    {
    public:
        // The cases call the fixture's helpers.
        using DefaultContentFolder::made;
        using DefaultContentFolder::readOnly;
        using DefaultContentFolder::temp;
    };

    TEST_P (DefaultContentFolderChoice, IsRecordedOnlyWhenItIsAWritableFolder)
    {
        const auto& c = GetParam();
        if (c.needsPermissions && ::geteuid() == 0)
            GTEST_SKIP() << "root may write everywhere";

        // Read before the attempt, since a refused path must leave exactly this record behind.
        const auto before = recorded();
        const auto tried = c.path (*this);
        node.setProperty (ids::value, tried, nullptr);

        EXPECT_EQ (node.getProperty (veskIds::status).toString(), c.status);
        // The status is converted to std::string so that its text is compared with "success", not
        // its address.
        EXPECT_EQ (recorded(), std::string (c.status) == "success" ? tried.toStdString() : before);
    }

    // An empty, a missing and a relative path all give errorDoesNotExist. A file and a locked
    // folder exist, and so get the more exact errors.
    INSTANTIATE_TEST_SUITE_P (
        DefaultContentFolder, DefaultContentFolderChoice,
        ::testing::Values (
            FolderCase { "empty", [] (auto&) { return juce::String(); }, "errorDoesNotExist" },
            FolderCase { "missing", [] (auto& f) { return (f.temp / "missing").getFullPathName(); },
                         "errorDoesNotExist" },
            FolderCase { "relative", [] (auto&) { return juce::String ("documents"); }, "errorDoesNotExist" },
            FolderCase { "a file", [] (auto& f) { return f.made ("file.txt", true).getFullPathName(); },
                         "errorNotADirectory" },
            FolderCase { "read-only",
                         [] (auto& f)
                         {
                             // Stored before it is locked, so the destructor can undo the lock
                             // however the test ends.
                             f.readOnly = f.made ("locked");
                             EXPECT_TRUE (f.readOnly->setReadOnly (true));
                             return f.readOnly->getFullPathName();
                         },
                         "errorWriteProtected", true },
            FolderCase { "writable", [] (auto& f) { return f.made ("content").getFullPathName(); }, "success" }),
        test::NameFromWhat());

    TEST_F (DefaultContentFolder, IgnoresTheFindingFlagAndKeepsTheOtherKeys)
    {
        const auto file = temp / "local/Tolvin/global.json";
        // The key "zz" stands for one the setter knows nothing about and must carry over when it
        // rewrites the file.
        write (file, R"({"zz":1})");
        node.setProperty (veskIds::isFindingExistingContent, true, nullptr);
        // The new folder is empty, yet success is expected with the finding flag set: this setter
        // does not look for existing content.
        node.setProperty (ids::value, made ("content").getFullPathName(), nullptr);

        EXPECT_EQ (node.getProperty (veskIds::status).toString(), "success");
        // Compares the raw text, so the order of the keys and the absence of spaces are part of
        // what is checked.
        EXPECT_EQ (read (file), R"({"default_content_directory":")" + path ("content") + R"(","zz":1})");
    }
} // namespace
} // namespace tolvin
