#pragma once

#include "base/app_error.h"
#include "platform/clipboard.h"
#include "platform/device_info_source.h"
#include "platform/file_picker.h"
#include "platform/registry_query.h"
#include "platform/system_shell.h"

#include <QStringList>
#include <optional>

// Answers every registry query with `result` and records the keys asked for.
class FakeRegistryQuery : public RegistryQuery {
public:
    RegistryQueryResult result{1, QString()};
    QStringList keys;

    QCoro::Task<RegistryQueryResult> query(QString key) override {
        keys << key;
        // A copy: QCoro's co_return moves from a non-const lvalue.
        co_return RegistryQueryResult(result);
    }
};

// Answers with `details`, or fails with `failure` when set.
class FakeDeviceInfoSource : public DeviceInfoSource {
public:
    DeviceDetails details_;
    std::optional<QString> failure;

    DeviceDetails details() const override {
        if (failure) throw AppError(*failure);
        return details_;
    }
};

// Records what was handed to the desktop and answers with `result` (accepted unless told).
class FakeSystemShell : public SystemShell {
public:
    SystemShellResult result{true, QString()};
    QStringList opened;
    QStringList revealed;
    QList<QUrl> webAddresses;

    QCoro::Task<SystemShellResult> openFile(QString path) override {
        opened << path;
        co_return SystemShellResult(result);
    }
    QCoro::Task<SystemShellResult> revealFile(QString path) override {
        revealed << path;
        co_return SystemShellResult(result);
    }
    // Whether the desktop takes a web address.
    bool webAddressOpens = true;
    QCoro::Task<SystemShellResult> openWebAddress(QUrl address) override {
        webAddresses << address;
        if (!webAddressOpens) co_return SystemShellResult{false, QStringLiteral("没有浏览器")};
        co_return SystemShellResult(result);
    }
};

// Answers every pick of one file with `picked` (nothing: the user cancelled) and every pick of
// several with `pickedMany` (none: cancelled), or fails with `failure`.
class FakeFilePicker : public FilePicker {
public:
    std::optional<QString> picked;
    QStringList pickedMany;
    std::optional<QString> failure;
    int calls = 0;
    // The types the last pick offered.
    FileTypeGroup types;

    QCoro::Task<std::optional<QString>> pickFile(FileTypeGroup offered = {}) override {
        ++calls;
        types = offered;
        if (failure) throw AppError(*failure);
        co_return std::optional<QString>(picked);
    }
    QCoro::Task<QStringList> pickFiles() override {
        ++calls;
        if (failure) throw AppError(*failure);
        co_return QStringList(pickedMany);
    }
    // The folder the last pick of typed files started in.
    QString startFolder;
    QCoro::Task<QStringList> pickFilesOfTypes(FileTypeGroup offered, QString folder) override {
        types = offered;
        startFolder = folder;
        return pickFiles();
    }
    // The save dialog answers `saveAs` (nothing: cancelled); `suggested` keeps what it offered.
    std::optional<QString> saveAs;
    QString suggested;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedPath) override {
        ++calls;
        suggested = suggestedPath;
        if (failure) throw AppError(*failure);
        co_return std::optional<QString>(saveAs);
    }
    QCoro::Task<std::optional<QString>> saveFile(FileTypeGroup offered, QString suggestedName) override {
        types = offered;
        return saveFile(std::move(suggestedName));
    }
};

// Records what was copied; each kind of content is taken while its flag says so.
class FakeClipboard : public Clipboard {
public:
    bool acceptsText = true;
    bool acceptsImage = true;
    bool acceptsFiles = true;
    QStringList texts;
    QList<QImage> images;
    QList<QStringList> files;
    QList<QByteArray> pngs;  // the "image/png" bytes offered beside a picture

    bool setText(const QString& text) override {
        if (acceptsText) texts << text;
        return acceptsText;
    }
    bool setImage(const QImage& image) override {
        if (acceptsImage) images << image;
        return acceptsImage;
    }
    bool setPngImage(const QImage& image, const QByteArray& png) override {
        if (acceptsImage) {
            images << image;
            pngs << png;
        }
        return acceptsImage;
    }
    bool setFiles(const QStringList& paths) override {
        if (acceptsFiles) files << paths;
        return acceptsFiles;
    }
};
