// Lays a plain window over part of the screen, or all of it, and keeps it there until the
// process ends (its windows go with its connection). It prints "covering X Y W H" once the
// window is mapped on top, so that a script can wait for that line rather than sleep.
// Usage: coverwindow [X Y W H]   (the whole screen by default)
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 1 && argc != 5) {
        std::fprintf(stderr, "usage: coverwindow [X Y W H]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "coverwindow: cannot open display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    int x = 0, y = 0;
    unsigned w = unsigned(DisplayWidth(display, screen)), h = unsigned(DisplayHeight(display, screen));
    if (argc == 5) {
        x = std::atoi(argv[1]);
        y = std::atoi(argv[2]);
        w = unsigned(std::atoi(argv[3]));
        h = unsigned(std::atoi(argv[4]));
    }
    // Override-redirect: placed exactly where asked and on top of the stack, with or
    // without a window manager.
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, RootWindow(display, screen), x, y, w, h, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, window);
    XEvent event;
    do
        XNextEvent(display, &event);
    while (event.type != MapNotify);
    std::printf("covering %d %d %u %u\n", x, y, w, h);
    std::fflush(stdout);
    for (;;)
        XNextEvent(display, &event);
}
