#pragma once

// Fontconfig, under Qt's fonts on Linux, reads its whole configuration (some fifty XML files) and
// its font caches the first time a font is asked for: a third of the work before the first frame,
// which the first screen asks for as its window is made, after the connection to the display and
// the start's own steps. Read on a thread of its own from the program's start, it runs beside them.
class FontconfigStart {
public:
    // Starts fontconfig's reading on a thread of its own; nothing where the platform does not use
    // fontconfig, and nothing while another instance's reading runs. Call it before the
    // application object is made: nothing of Qt's is touched.
    FontconfigStart();
    // Waits for the reading to end.
    ~FontconfigStart();
    FontconfigStart(const FontconfigStart&) = delete;
    FontconfigStart& operator=(const FontconfigStart&) = delete;

    // Waits until a reading started by an instance has ended, so that the first font asked for
    // finds fontconfig read instead of reading it a second time beside the thread; returns at once
    // when none was started or it has ended.
    static void await();
};
