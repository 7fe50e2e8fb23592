#pragma once

#include "ui/shell/client_main.h"

// The program's helper thread as the client's start uses it (ui/shell/client_main.h). It has read
// fontconfig's configuration while the libraries loaded; the start hands it the filling of Qt's
// font database once the application object exists, and the first window waits for it before it
// measures its first text. Without a helper (a test makes the window itself), fonts are read on
// first use, on the GUI thread, as before.
class StartHelper {
public:
    // The helper of this run, for the rest of the process.
    static void use(const MossTallyHelper* helper);
    // Runs `work` on the helper thread; nothing without one.
    static void run(void (*work)());
    // Returns once the helper thread has done what it was handed and ended; at once without one.
    // Work handed to it afterwards runs on the caller's thread.
    static void await();
};
