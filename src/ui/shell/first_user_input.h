#pragma once

#include <functional>

// Calls `then` once, when the user first presses a key or a mouse button anywhere in the
// application; later input passes untouched. Work that only a user's action will need (the
// secure connection behind the sign-in page) starts then instead of competing with the first
// frame.
void onFirstUserInput(std::function<void()> then);
