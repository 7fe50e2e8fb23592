/*
 * Chooses which picker serves the process and supplies the default that picks nothing. The typed
 * calls fall back on the untyped ones.
 */
#include "platform/file_picker.h"

namespace {
FilePicker* overridePicker = nullptr;
FilePicker* applicationPicker = nullptr;
}  // namespace

QCoro::Task<std::optional<QString>> FilePicker::pickFile(FileTypeGroup) {
    co_return std::nullopt;
}

QCoro::Task<QStringList> FilePicker::pickFiles() {
    co_return QStringList();
}

QCoro::Task<QStringList> FilePicker::pickFilesOfTypes(FileTypeGroup, QString) {
    // Drops the types and the folder; a picker overriding only pickFiles() still answers here.
    co_return co_await pickFiles();
}

QCoro::Task<std::optional<QString>> FilePicker::saveFile(FileTypeGroup, QString suggestedName) {
    co_return co_await saveFile(std::move(suggestedName));
}

QCoro::Task<std::optional<QString>> FilePicker::saveFile(QString) {
    co_return std::nullopt;
}

FilePicker& FilePicker::instance() {
    static FilePicker none;
    if (overridePicker) return *overridePicker;
    return applicationPicker ? *applicationPicker : none;
}

FilePicker* FilePicker::setInstance(FilePicker* fake) {
    // Returns the previous override so that a caller can restore it; null removes the override.
    return std::exchange(overridePicker, fake);
}

void FilePicker::installApplicationPicker(FilePicker* picker) {
    applicationPicker = picker;
}
