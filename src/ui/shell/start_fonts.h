#pragma once

// The fonts read beside the start. Fontconfig, under Qt's fonts on Linux, reads its whole
// configuration (some fifty XML files) and its font caches the first time a font is asked for, and
// Qt then fills its font database from it: work the first window would otherwise do on the GUI
// thread as it measures its first text. A thread of its own does both from the program's start,
// beside the connection to the display and the start's steps, and the first window waits for it
// just before it measures text. (Measured with bench/start_probe.py: the login page paints about
// 6 % sooner under a window manager, no later without one.)
//
// Without begin() (a test makes its windows itself), nothing is read ahead: fonts are read on
// first use, on the GUI thread.
class StartFonts {
public:
    // Starts reading fontconfig's configuration on a thread of its own; nothing where Qt does not
    // use fontconfig. Call it once, before the application object is made: nothing of Qt's is
    // touched until made().
    static void begin();
    // The application object stands: the thread fills Qt's font database once fontconfig is read.
    static void made();
    // Returns once the thread has done what it was given and ended; at once when none was started.
    static void await();
};
