#pragma once

#include "base/json_util.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class DownloadControl;

// One file of the speech model manifest.
struct ModelFileInfo {
    QString name;
    QString url;
    qint64 size = 0;
    std::optional<QString> md5;
};

// The manifest: what the speech model is made of.
struct ModelInfo {
    QString version = QStringLiteral("1.0");
    QList<ModelFileInfo> files;

    // "data" of the manifest reply; elements of "files" that are no objects are skipped. Throws
    // FormatError when `data` is no object.
    static ModelInfo fromJson(const Json& data);
};

// The speech model directory: the documents directory + "/models/sense-voice".
QString speechModelDirPath();

// Downloads the speech model the service lists into the model directory: every file resumed from
// its ".part" file, checked for size and MD5 (off the event loop) and only then moved into place.
// Three attempts per file, waiting 1, 3 and 5 s in between (TickerFactory). One process-wide
// instance; nothing throws out of it. Log lines go under the logger "app".
class ModelDownloader {
public:
    static ModelDownloader& instance();

    // The manifest (GET "/mosstally/api/model/info" with the token); nothing when it cannot be had.
    QCoro::Task<std::optional<ModelInfo>> fetchModelInfo();
    // True when every listed file is complete and no cancel was asked for. A call while another
    // runs answers false at once and changes nothing.
    QCoro::Task<bool> download(std::function<void(double fraction)> onProgress,
                               std::function<void(QString name)> onFile);
    // Stops the running download at its next check (a body being received stops at once).
    void cancel();
    // "model.onnx" of at least 1 MiB and "tokens.txt" of at least 10 bytes are on disk.
    bool isReady();
    // Deletes model.onnx, tokens.txt, version.txt and the two partial files.
    bool clearLocalModels();

    bool busy() const { return busy_; }
    bool cancelRequested() const { return cancelRequested_; }
    // The user text of the last failed download; none after a successful one and while one runs.
    const std::optional<QString>& lastError() const { return lastError_; }

    static void resetForTesting();

private:
    enum class FileDownloadResult { success, retry, cancel };
    struct Progress;

    QCoro::Task<bool> run(std::function<void(double)> onProgress, std::function<void(QString name)> onFile);
    QCoro::Task<FileDownloadResult> downloadFileWithResume(ModelFileInfo file, Progress* progress,
                                                           QString dir);

    bool busy_ = false;
    bool cancelRequested_ = false;
    std::optional<QString> lastError_;
    DownloadControl* control_ = nullptr;
};
