#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Where a picture bench draws its pictures: the folder after "--keep" in `args` (made when
// missing), else a temporary folder removed with the returned object.
struct PictureFolder {
    std::unique_ptr<QTemporaryDir> temporary;
    QDir dir;
};

inline PictureFolder pictureFolder(const QStringList& args) {
    PictureFolder folder;
    if (const qsizetype keep = args.indexOf(QStringLiteral("--keep")); keep > 0 && keep + 1 < args.size()) {
        QDir().mkpath(args[keep + 1]);
        folder.dir = QDir(args[keep + 1]);
    } else {
        folder.temporary = std::make_unique<QTemporaryDir>();
        folder.dir = QDir(folder.temporary->path());
    }
    return folder;
}
