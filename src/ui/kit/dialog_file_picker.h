#pragma once

#include "platform/file_picker.h"

// The platform's file picker for the application's windows: the toolkit's open-file dialog over
// the active window, any file type, one file. MainApp installs it at start.
class DialogFilePicker : public FilePicker {
public:
    // Throws AppError without a widget application.
    QCoro::Task<std::optional<QString>> pickFile() override;

    // Makes it the application's picker (once per process).
    static void install();
};
