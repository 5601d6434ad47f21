// Waits until a top-level X11 window with the given title is mapped, prints its size and
// asks it to close the way a window manager's close button does (WM_DELETE_WINDOW).
// Works with no window manager running, where nothing else could deliver that request.
// Usage: close_x11_window <title> <seconds to wait>; exit code 0 when the request was sent.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns the property's bytes, or nullopt if it is absent or not 8-bit data of the requested
// type. The length limit of 1024 counts 32-bit units, so a value longer than 4096 bytes is cut.
std::optional<std::string> utf8Property(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format,
                           &count, &remaining, &data) != Success || !data)
        return std::nullopt;
    // The bytes are copied and Xlib's buffer freed before the type check, so the rejecting path
    // does not leak it.
    std::string value(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (actualType != type || format != 8) return std::nullopt;
    return value;
}

// A WM_NAME of a type other than STRING counts as missing, and a window with neither property gets
// an empty title.
std::string titleOf(Display* display, Window window)
{
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (auto name = utf8Property(display, window, netWmName, utf8)) return *name;
    return utf8Property(display, window, XA_WM_NAME, XA_STRING).value_or("");
}

// Lists only the root's direct children. A window manager that reparents windows puts its frames
// at this level, with the titled windows beneath them. The result is empty if the query fails.
std::vector<Window> topLevelWindows(Display* display)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children) {
        result.assign(children, children + count);
        XFree(children);
    }
    return result;
}

// With an empty event mask the server delivers the event to the client that created the window,
// which decides for itself whether to close. The flush pushes the buffered request out without
// waiting for an answer.
void requestClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <window title> <seconds to wait>\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    // Text without a leading number gives 0 seconds; the deadline has then already been reached
    // and the search loop does not run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    while (std::chrono::steady_clock::now() < deadline) {
        // XQueryTree lists children from the bottom of the stack up, so of several viewable
        // windows with the same title the lowest is closed, and only that one.
        for (const Window window : topLevelWindows(display)) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
                continue;
            if (titleOf(display, window) != title) continue;
            // The position is relative to the parent, which is the root here, so these are screen
            // coordinates.
            std::printf("shown: \"%s\" %dx%d at %d,%d\n", title.c_str(), attributes.width,
                        attributes.height, attributes.x, attributes.y);
            // Flushed before the request goes out, so a reader on a pipe has the line before the
            // window starts to close.
            std::fflush(stdout);
            requestClose(display, window);
            XCloseDisplay(display);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "no window \"%s\" was shown; mapped windows:\n", title.c_str());
    // The windows are queried afresh, so the list shows the state after the deadline, not that of
    // the last pass.
    for (const Window window : topLevelWindows(display)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            std::fprintf(stderr, "  \"%s\"\n", titleOf(display, window).c_str());
    }
    XCloseDisplay(display);
    return 1;
}
