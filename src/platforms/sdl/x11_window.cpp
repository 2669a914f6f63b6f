/*
 * Places an SDL window over given desktop bounds on an X server where no window manager runs. It
 * checks the root window for the supporting-check property and, if that property is absent, moves,
 * resizes and raises the native window through Xlib. Builds without X11 report false.
 */
#include "platforms/sdl/x11_window.h"

#include <SDL_syswm.h>

#if defined(TARV_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#define TARV_X11_WINDOW 1
#endif

namespace tarv {

#ifdef TARV_X11_WINDOW
namespace {

// A window manager that follows the desktop conventions names its check
// window on the root window.
bool window_manager_runs(Display* display) {
    // With True, XInternAtom returns None when no client has made the atom, so its absence alone
    // means no such manager.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    if (data) XFree(data);
    return status == Success && count > 0;
}

}  // namespace
#endif

bool cover_bounds_without_window_manager(SDL_Window* window, const SDL_Rect& bounds) {
#ifdef TARV_X11_WINDOW
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the compiled SDL version filled in before the call.
    SDL_VERSION(&info.version);
    if (!window || bounds.w <= 0 || bounds.h <= 0 || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = info.info.x11.display;
    if (window_manager_runs(display)) return false;
    XMoveResizeWindow(display, info.info.x11.window, bounds.x, bounds.y, unsigned(bounds.w),
                      unsigned(bounds.h));
    XRaiseWindow(display, info.info.x11.window);
    // Sends the queued requests to the server now rather than at some later call that reads from
    // it.
    XFlush(display);
    return true;
#else
    (void)window;
    (void)bounds;
    return false;
#endif
}

}  // namespace tarv
