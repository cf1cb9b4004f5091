// The main window under a real X display. The program itself is started and inspected from
// outside, as a window manager would see it (title, size, the close button's WM_DELETE_WINDOW);
// the resize limits are checked on a window made in this process, by dragging its corner.
#include "app/MainWindow.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"
#include "tests/support/WindowManagerAtoms.h"
#include "tests/support/WindowWorld.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <vector>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
/** Errors about a window that has just gone (the program quit between two requests) are expected;
    Xlib's default handler would end the test process for them. */
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

juce::String windowName (Display* display, Window window)
{
    // JUCE writes WM_NAME as UTF8_STRING, which XFetchName does not return.
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    juce::String result;

    if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType, &type, &format, &items,
                            &remaining, &data)
            == Success
        && data != nullptr)
    {
        if (format == 8)
            result = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) items);

        XFree (data);
    }

    return result;
}

/** The two parts of WM_CLASS (instance name, class name), joined by a comma. */
juce::String windowClass (Display* display, Window window)
{
    XClassHint hint {};
    if (XGetClassHint (display, window, &hint) == 0)
        return {};

    const juce::String result = juce::String (hint.res_name) + "," + juce::String (hint.res_class);
    XFree (hint.res_name);
    XFree (hint.res_class);
    return result;
}

/** The program to start: the build's own, or an installed one named by ZENDREL_TEST_APP_BINARY
    (the package check runs this test against the installed program). */
const char* programUnderTest()
{
    const char* installed = std::getenv ("ZENDREL_TEST_APP_BINARY");
    return installed != nullptr && *installed != 0 ? installed : ZENDREL_APP_BINARY;
}

long windowPid (Display* display, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    long pid = -1;

    if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                            &type, &format, &items, &remaining, &data)
            == Success
        && data != nullptr)
    {
        if (format == 32 && items == 1)
            pid = *reinterpret_cast<long*> (data);

        XFree (data);
    }

    return pid;
}

/** The viewable top-level window named `name` that process `pid` made, if there is one yet. The
    program may show other windows of its own (the start-up notice when it finds no MIDI output). */
std::optional<Window> findWindowOf (Display* display, pid_t pid, const juce::String& name)
{
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;

    if (XQueryTree (display, root, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && ! found; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                && windowPid (display, children[i]) == (long) pid && windowName (display, children[i]) == name)
                found = children[i];
        }
        XFree (children);
    }

    return found;
}

std::optional<Window> waitForWindowOf (Display* display, pid_t pid, const juce::String& name, int timeoutMs)
{
    for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
         juce::Time::getMillisecondCounter() < end;)
    {
        if (auto window = findWindowOf (display, pid, name))
            return window;

        juce::Thread::sleep (50);
    }

    return std::nullopt;
}

/** The program under test, started with posix_spawn so that its process id is known. */
class Program
{
public:
    explicit Program (const char* path, std::vector<std::string> arguments = {}, const char* outputFile = nullptr)
    {
        // Started with the file-size signal's default action, as from a shell, whatever this
        // test process has done with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults;
        sigemptyset (&defaults);
        sigaddset (&defaults, SIGXFSZ);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv { const_cast<char*> (path) };
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        // Its standard output, when asked for, goes to a file the test reads.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (outputFile != nullptr)
            posix_spawn_file_actions_addopen (&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);

        if (posix_spawn (&pid, path, &actions, &attributes, argv.data(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
    }

    ~Program()
    {
        if (pid > 0 && ! exited)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    pid_t getPid() const { return pid; }

    /** Waits up to `timeoutMs` for the program to end; true when it has. */
    bool waitForExit (int timeoutMs)
    {
        for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;; juce::Thread::sleep (10))
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                exited = true;
                exitStatus = status;
                return true;
            }
            if (juce::Time::getMillisecondCounter() >= end)
                return false;
        }
    }

    bool exitedCleanly() const { return exited && WIFEXITED (exitStatus) && WEXITSTATUS (exitStatus) == 0; }

private:
    pid_t pid = -1;
    bool exited = false;
    int exitStatus = 0;
};
} // namespace

namespace
{
void sendCloseRequest (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}
} // namespace

TEST (DisplayMainWindow, ProgramOpensItsTitledWindowAndQuitsWhenClosed)
{
    WindowManagerAtoms display;
    ASSERT_NE (display.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";

    Program program (programUnderTest());
    ASSERT_GT (program.getPid(), 0);

    // The window JUCE makes first is replaced at once by the one with the native title bar; a slow
    // start-up (a sanitizer build) can show the first for a moment. Wait for the one that stays;
    // the first may vanish between two requests.
    XSetErrorHandler (ignoreXErrors);
    auto window = waitForWindowOf (display.get(), program.getPid(), "Zendrel", 20000);
    for (int attempt = 0; attempt < 100 && window.has_value(); ++attempt)
    {
        XWindowAttributes settled {};
        if (XGetWindowAttributes (display.get(), *window, &settled) != 0 && settled.width == 1700)
            break;
        juce::Thread::sleep (50);
        window = waitForWindowOf (display.get(), program.getPid(), "Zendrel", 20000);
    }
    ASSERT_TRUE (window.has_value()) << "the program opened no window titled Zendrel";
    EXPECT_EQ (windowName (display.get(), *window), "Zendrel");
    // The desktop entry's StartupWMClass names this class, so the window groups under its launcher.
    EXPECT_EQ (windowClass (display.get(), *window), ZENDREL_WM_CLASS "," ZENDREL_WM_CLASS);

    XWindowAttributes attributes {};
    ASSERT_NE (XGetWindowAttributes (display.get(), *window, &attributes), 0);
    EXPECT_EQ (attributes.width, 1700);
    EXPECT_EQ (attributes.height, 700);

    // A request that arrives while the program is still starting up can go unseen, so ask again
    // until it quits (as a user would click once more).
    XSetErrorHandler (ignoreXErrors);
    bool finished = false;
    for (int attempt = 0; attempt < 20 && ! finished; ++attempt)
    {
        sendCloseRequest (display.get(), *window);
        finished = program.waitForExit (500);
    }
    EXPECT_TRUE (finished) << "the program did not quit when its window was closed";
    EXPECT_TRUE (program.exitedCleanly());
}

namespace
{
/** Whether process `pid` ignores `signal`: the SigIgn mask of its status in /proc (Linux). */
bool ignores (pid_t pid, int signal)
{
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status").loadFileAsString();

    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("SigIgn:"))
            return ((line.fromFirstOccurrenceOf (":", false, false).trim().getHexValue64() >> (signal - 1)) & 1) != 0;

    return false;
}
} // namespace

TEST (DisplayMainWindow, ProgramIgnoresTheFileSizeSignal)
{
    // Under a file-size limit (ulimit -f) a save that grows a file beyond it raises SIGXFSZ, whose
    // default action ends the program: ignored, the write fails and the save reports it.
    WindowManagerAtoms display;
    ASSERT_NE (display.get(), nullptr);

    Program program (programUnderTest());
    ASSERT_GT (program.getPid(), 0);
    XSetErrorHandler (ignoreXErrors);
    ASSERT_TRUE (waitForWindowOf (display.get(), program.getPid(), "Zendrel", 20000).has_value());

    EXPECT_TRUE (ignores (program.getPid(), SIGXFSZ));
}

namespace
{
juce::ResizableCornerComponent* findCornerResizer (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
            return corner;

    return nullptr;
}

/** Drags `component` by (dx, dy) from its centre with the main mouse source's events. */
void drag (juce::Component& component, float dx, float dy)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto start = component.getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const auto modifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    auto event = [&] (juce::Point<float> position, bool dragged)
    {
        return juce::MouseEvent (source, position, modifiers, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                                 &component, now, start, now, 1, dragged);
    };

    component.mouseDown (event (start, false));
    component.mouseDrag (event (start + juce::Point<float> (dx, dy), true));
    component.mouseUp (event (start + juce::Point<float> (dx, dy), true));
}
} // namespace

TEST (DisplayMainWindow, ResizingStopsAtTheLimits)
{
    WindowManagerAtoms display;
    ASSERT_NE (display.get(), nullptr);

    // JUCE sets its forgiving X error handler only in a real application. Stand in for it: JUCE
    // walks the window tree, and a window of another client (the program the other window test
    // starts and closes) may vanish meanwhile, which Xlib's default handler ends the process for.
    XSetErrorHandler (ignoreXErrors);

    // The recording fake and no release address: no notice box, no check thread left at exit.
    WindowWorld world;
    MainWindow window ("Zendrel", world.services());

    EXPECT_EQ (window.getName(), "Zendrel");
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    ASSERT_NE (window.getPeer(), nullptr);
    EXPECT_EQ (window.getWidth(), 1700);
    EXPECT_EQ (window.getHeight(), 700);

    auto* corner = findCornerResizer (window);
    ASSERT_NE (corner, nullptr) << "the window has no corner resizer";

    struct Case
    {
        float dx, dy;
        int width, height;
    };
    const Case cases[] = {
        { -1000.0f, -1000.0f, 1200, 400 }, // far below the minimum
        { 4000.0f, 4000.0f, 4000, 3000 }, // far beyond the maximum
        { -700.0f, -2400.0f, 3300, 600 }, // in between: followed exactly
    };

    for (const auto& c : cases)
    {
        drag (*findCornerResizer (window), c.dx, c.dy);
        EXPECT_EQ (window.getWidth(), c.width) << c.dx << ", " << c.dy;
        EXPECT_EQ (window.getHeight(), c.height) << c.dx << ", " << c.dy;
    }
}

TEST (DisplayMainWindow, ProgramOpensTheSetUpNamedOnItsCommandLine)
{
    WindowManagerAtoms display;
    ASSERT_NE (display.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";
    XSetErrorHandler (ignoreXErrors);

    const auto folder = juce::File::createTempFile ("zendrel-command-line");
    ASSERT_TRUE (folder.createDirectory());
    const auto bad = folder.getChildFile ("bad.json");
    ASSERT_TRUE (bad.replaceWithText ("{ not json"));
    const auto help = folder.getChildFile ("help.txt");

    // --help: the usage on standard output, no window, a clean exit.
    {
        Program program (programUnderTest(), { "--help" }, help.getFullPathName().toRawUTF8());
        ASSERT_TRUE (program.waitForExit (20000));
        EXPECT_TRUE (program.exitedCleanly());
        EXPECT_TRUE (help.loadFileAsString().contains ("zendrel [--play] [--no-virtual-ports] [FILE]"));
        EXPECT_TRUE (help.loadFileAsString().contains ("--no-virtual-ports  make no MIDI ports"));
    }

    // A set-up, played: the window, and no failure box.
    {
        const auto good = folder.getChildFile ("two voices.json");
        {
            EngineRig rig;
            rig.engine->addVoice();
            ASSERT_EQ (ConfigurationFile::save (*rig.engine, good).kind, ConfigurationOutcome::Kind::saved);
        }
        Program program (programUnderTest(), { good.getFullPathName().toStdString(), "--play" });
        ASSERT_GT (program.getPid(), 0);
        EXPECT_TRUE (waitForWindowOf (display.get(), program.getPid(), "Zendrel", 20000).has_value());
        EXPECT_FALSE (waitForWindowOf (display.get(), program.getPid(), "Load Failed", 2000).has_value())
            << "a set-up that loads shows no box";
    }

    // A file that is no set-up: the load's failure box, over the program's window (which opens
    // without ports of its own as with them).
    {
        Program program (programUnderTest(), { bad.getFullPathName().toStdString(), "--play", "--no-virtual-ports" });
        ASSERT_GT (program.getPid(), 0);
        EXPECT_TRUE (waitForWindowOf (display.get(), program.getPid(), "Zendrel", 20000).has_value());
        EXPECT_TRUE (waitForWindowOf (display.get(), program.getPid(), "Load Failed", 20000).has_value())
            << "no failure box for a file that is not a set-up";
    }

    folder.deleteRecursively();
}
