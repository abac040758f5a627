/*
 * Loads small script projects and checks the component that buildGui makes from app.view: its
 * size, the cases that give none and the moment it becomes visible. Each test writes main.lua
 * through makeProject, which also replaces the previous project. The visibility tests first occupy
 * both worker threads, so that the image load has to queue while the message loop is pumped and
 * the GUI must stay hidden.
 */
#include "project/project.h"
#include "tests/project/project_fixture.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using namespace tolvin;

class ProjectGuiTest : public test::ProjectFixture
{
};

TEST_F (ProjectGuiTest, TheViewGetsItsSizeOr400By300)
{
    // A dimension that is missing or not positive after truncation takes its default, so 0.5
    // becomes 0 and gives 400. 1e12 is limited to 2147483647, the largest int.
    const struct
    {
        const char* size;
        int width, height;
    } cases[] = {
        { "", 400, 300 },
        { "width = 0, height = -5", 400, 300 },
        { "width = 500, height = 200", 500, 200 },
        { "width = 250.7", 250, 300 },
        { "width = 0.5, height = 1e12", 400, 2147483647 },
    };
    for (const auto& c : cases)
    {
        makeProject (std::string ("app.view = require ('tolvin.ui').Frame { ") + c.size + " }");
        const auto gui = project->buildGui();
        ASSERT_NE (gui, nullptr) << c.size;
        EXPECT_EQ (gui->getWidth(), c.width) << c.size;
        EXPECT_EQ (gui->getHeight(), c.height) << c.size;
    }
}

TEST_F (ProjectGuiTest, NoViewNoWidgetOrNoScriptGivesNoGui)
{
    const char* scripts[] = {
        "local x = 1",
        "app.view = require ('tolvin.object').new ('NoSuchWidget', {})",
        "error ('broken')",
    };
    for (const auto* script : scripts)
    {
        makeProject (script);
        // Loading the third script logs an error of its own, so the log is emptied to leave just
        // what buildGui writes.
        log.clear();
        EXPECT_EQ (project->buildGui(), nullptr) << script;
        EXPECT_TRUE (log.contains ("Building project GUI failed!")) << script;
    }
}

// Holds both threads of the fixture's worker until released, so that image loads wait.
class BlockedWorker
{
public:
    explicit BlockedWorker (Worker& worker)
    {
        for (int i = 0; i < 2; ++i)
            worker.addJob (
                [this]
                {
                    ++running;
                    release.wait();
                });
        // Once both jobs run, no thread is free for a job added later.
        while (running.load() < 2)
            juce::Thread::yield();
    }
    ~BlockedWorker() { release.signal(); }

    void unblock() { release.signal(); }

private:
    std::atomic<int> running { 0 };
    // Manual reset: one signal frees both waiting jobs, and the destructor may signal again after
    // unblock.
    juce::WaitableEvent release { true };
};

TEST_F (ProjectGuiTest, TheViewIsShownOnlyOnceItsImagesArrived)
{
    juce::Image tiles (juce::Image::ARGB, 4, 4, true);
    tiles.clear (tiles.getBounds(), juce::Colours::orange);
    juce::FileOutputStream out (folder / "tiles.png");
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (tiles, out));
    out.flush();
    BlockedWorker blocked (worker);

    makeProject ("app.view = require ('tolvin.ui').Frame { width = 40, height = 30, backgroundImage = 'tiles.png' }");
    const auto gui = project->buildGui();
    ASSERT_NE (gui, nullptr);
    EXPECT_FALSE (gui->isVisible());
    // Four reveal intervals pass, enough to catch a GUI shown without regard to its image.
    test::pumpMessagesFor (std::chrono::milliseconds (4 * Project::guiRevealIntervalMs));
    EXPECT_FALSE (gui->isVisible());

    blocked.unblock();
    EXPECT_TRUE (test::pumpMessagesUntil ([&gui] { return gui->isVisible(); }));
}

TEST_F (ProjectGuiTest, AGuiDestroyedWhileHeldIsForgotten)
{
    juce::Image tiles (juce::Image::ARGB, 4, 4, true);
    juce::FileOutputStream out (folder / "tiles.png");
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (tiles, out));
    out.flush();
    BlockedWorker blocked (worker);

    makeProject ("app.view = require ('tolvin.ui').Frame { backgroundImage = 'tiles.png' }");
    auto gui = project->buildGui();
    ASSERT_NE (gui, nullptr);
    // The image is still pending here, so the project's later reveal checks meet a component that
    // is gone.
    gui.reset();
    blocked.unblock();
    test::pumpMessagesFor (std::chrono::milliseconds (4 * Project::guiRevealIntervalMs));

    project.reset();
}
} // namespace
