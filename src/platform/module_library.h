#pragma once

#include <QString>
#include <functional>

// Libraries of the platform layer that are loaded on first use (platform/modules/): they live
// beside the library that holds this code, so a heavy stack (audio, speech) stays out of the
// process until something asks for it.

// The address of `symbol` in the library `fileName` (e.g. "libmoss_audio.so") beside this one,
// which stays loaded for the rest of the process; null when the library or the symbol cannot be
// found.
QFunctionPointer resolveModuleSymbol(const QString& fileName, const char* symbol);
