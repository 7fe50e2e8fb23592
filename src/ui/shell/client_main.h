#pragma once

// Where the program (src/main.cpp) hands over to the client. The program holds none of the client:
// it starts a helper thread, loads libmoss_ui (and with it the client's other libraries and Qt),
// and calls mossTallyMain. A start so spends the loading of the libraries and fontconfig's reading
// of its configuration side by side instead of one after the other. This header is plain C++: the
// program includes it without Qt.

// The program's helper thread, which has read fontconfig's configuration first.
struct MossTallyHelper {
    // Runs `work` on the helper thread, after everything handed to it before (on the caller's
    // thread once the helper has ended).
    void (*run)(void (*work)());
    // Returns once the helper thread has done everything handed to it and ended.
    void (*await)();
};

// The client's start and run: what `main` does, with the program's helper (never null).
extern "C" int mossTallyMain(int argc, char** argv, const MossTallyHelper* helper);
using MossTallyMainFunction = int (*)(int argc, char** argv, const MossTallyHelper* helper);
inline constexpr const char* kMossTallyMainName = "mossTallyMain";
