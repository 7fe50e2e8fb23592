#pragma once

// Start-up: the timed step runner, the global error hooks, the headless bootstrap and the warmed
// unread count, the orientation rule and the per-platform option tables.

#include <exception>

// The two process-wide error hooks: errors the UI toolkit raises while building, laying out or
// painting, and uncaught errors of asynchronous work. The application object forwards what it
// catches here; nothing is forwarded before init().
class GlobalErrorLogger {
public:
    // Installs the hooks; only the first call acts.
    static void init();
    static bool isInstalled();
    // How many times the hooks were installed (1 after any number of init() calls).
    static int installCount();

    // Dumps the error to the console the way Qt would, then logs it at ERROR.
    static void reportFrameworkError(const std::exception& error);
    // Logs the error at ERROR; the error counts as handled.
    static void reportAsyncError(const std::exception& error);
};
