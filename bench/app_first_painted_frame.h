#pragma once

#include <chrono>
#include <memory>

namespace tolvin::bench
{
class StartedProgram;

/** Tells from outside, through the X display, when a program has painted its
    first frame: a window of the process (its _NET_WM_PID) is viewable and its
    picture is no longer the blank one. JUCE gives its windows no background,
    so until the program draws, X shows what lay there, a few flat colours;
    a painted view of text and pictures holds many more. */
class FirstPaintedFrame
{
public:
    /** Opens $DISPLAY; throws std::runtime_error when there is none. */
    FirstPaintedFrame();
    ~FirstPaintedFrame();

    enum class Outcome
    {
        painted,
        ended,   ///< the process ended first
        timedOut ///< nothing painted within the limit
    };

    /** Looks at the display every 5 ms until a window of the
        program holds a painted picture. */
    Outcome waitFor (StartedProgram& program, std::chrono::milliseconds limit) const;

private:
    struct Display;
    std::unique_ptr<Display> display;
};
} // namespace tolvin::bench
