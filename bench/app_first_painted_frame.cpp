/*
 * Watches another process's window through its own X connection. waitFor searches the window tree
 * for a viewable window carrying the process's id, keeps it, and then fetches its picture again
 * and again until it holds enough different colours. Errors from windows that vanish meanwhile are
 * swallowed by a handler, so the Xlib calls report failure by their results and the loop simply
 * looks again.
 */
#include "bench/app_first_painted_frame.h"

#include "bench/app_started_program.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tolvin::bench
{
namespace
{
    // A view with text holds hundreds of colours (its glyphs' edges alone);
    // what X leaves in an undrawn window holds one or two.
    constexpr std::size_t paintedColours = 16;

    // A window that goes while it is looked at answers BadWindow: not a reason to stop.
    int ignoreErrors (::Display*, XErrorEvent*)
    {
        // Xlib ignores the value; what counts is returning at all, since its default handler ends
        // the process.
        return 0;
    }

    std::optional<long> windowProcess (::Display* display, Window window, Atom pidAtom)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for one 32-bit item from the start of the property and leaves it in place. A window
        // without the property gives no item, hence no process.
        if (XGetWindowProperty (display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                &data)
                != Success
            || data == nullptr)
            return std::nullopt;
        // Xlib hands out 32-bit items as an array of long, even where long has 64 bits, so the
        // data must be read as long.
        const auto process =
            count == 1 && format == 32 ? std::optional<long> (*reinterpret_cast<long*> (data)) : std::nullopt;
        XFree (data);
        return process;
    }

    bool isViewable (::Display* display, Window window)
    {
        // Viewable means that the window and all its ancestors are mapped; one inside an unmapped
        // frame does not count.
        XWindowAttributes attributes {};
        return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }

    // The viewable window of the process below (or at) the window, else None;
    // the window manager puts the program's windows in frames of its own.
    Window findWindow (::Display* display, Window window, Atom pidAtom, pid_t process)
    {
        // An empty result never equals a process id, so windows without the property are passed
        // over and their children searched.
        if (windowProcess (display, window, pidAtom) == process && isViewable (display, window))
            return window;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
            return None;
        auto found = static_cast<Window> (None);
        // Goes depth first and stops at the first match.
        for (unsigned int i = 0; i < count && found == None; ++i)
            found = findWindow (display, children[i], pidAtom, process);
        if (children != nullptr)
            XFree (children);
        return found;
    }

    bool holdsAPaintedPicture (::Display* display, Window window)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, window, &attributes) == 0)
            return false;
        auto* image = XGetImage (display, window, 0, 0, static_cast<unsigned int> (attributes.width),
                                 static_cast<unsigned int> (attributes.height), AllPlanes, ZPixmap);
        // There is no picture when the window has gone or lies partly off the screen; this counts
        // as not painted yet.
        if (image == nullptr)
            return false;
        std::array<unsigned long, paintedColours> colours {};
        std::size_t seen = 0;
        // Both loops stop at the sixteenth colour, so a painted window is usually settled after a
        // few rows, while a blank one is scanned whole.
        for (int y = 0; y < attributes.height && seen < paintedColours; ++y)
            for (int x = 0; x < attributes.width && seen < paintedColours; ++x)
            {
                const auto pixel = XGetPixel (image, x, y);
                // Searches only the entries filled so far. The rest are zero, and a search through
                // them would take a first pixel of value 0 for one already seen.
                if (std::find (colours.begin(), colours.begin() + static_cast<std::ptrdiff_t> (seen), pixel)
                    == colours.begin() + static_cast<std::ptrdiff_t> (seen))
                    colours[seen++] = pixel;
            }
        XDestroyImage (image);
        return seen == paintedColours;
    }
} // namespace

// Inside FirstPaintedFrame the name Display means this struct, so Xlib's type has to be written
// ::Display.
struct FirstPaintedFrame::Display
{
    ::Display* connection = nullptr;
    Atom pidAtom = None;
};

FirstPaintedFrame::FirstPaintedFrame() : display (std::make_unique<Display>())
{
    // Null makes Xlib take the display's name from DISPLAY.
    display->connection = XOpenDisplay (nullptr);
    if (display->connection == nullptr)
        throw std::runtime_error ("no X display to watch the window on (DISPLAY is \""
                                  + std::string (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "")
                                  + "\"): run inside scripts/with-window-manager.sh");
    // The handler applies to the whole process, not just to this connection.
    XSetErrorHandler (ignoreErrors);
    // False creates the atom if no program has used the name yet, so it is valid before the
    // watched window exists.
    display->pidAtom = XInternAtom (display->connection, "_NET_WM_PID", False);
}

// Must stand below the definition of Display, as unique_ptr needs the complete type to delete it.
FirstPaintedFrame::~FirstPaintedFrame()
{
    XCloseDisplay (display->connection);
}

FirstPaintedFrame::Outcome FirstPaintedFrame::waitFor (StartedProgram& program, std::chrono::milliseconds limit) const
{
    auto* connection = display->connection;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto window = static_cast<Window> (None);
    // A limit of zero gives timedOut without a single look.
    while (std::chrono::steady_clock::now() < deadline)
    {
        // Once found, the window is kept, and later rounds fetch only its picture.
        if (window == None)
            window = findWindow (connection, DefaultRootWindow (connection), display->pidAtom, program.processId());
        if (window != None && holdsAPaintedPicture (connection, window))
            return Outcome::painted;
        // Asked after the picture, so a program that painted and then ended within one round still
        // counts as painted.
        if (program.exitCode().has_value())
            return Outcome::ended;
        // Often enough for the figure, seldom enough to leave the X server to the program.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return Outcome::timedOut;
}
} // namespace tolvin::bench
