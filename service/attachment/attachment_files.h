#pragma once

#include <QByteArray>
#include <QString>

// Where the attachment module keeps its files: one folder under the data folder, each file under a
// generated name, never under a name a client gave.
namespace attachment_files {

// The folder "attachments" under `dataDir`, made (owner-only) when missing. Files left half-written
// by an earlier run (".part") are removed. Nothing when the folder cannot be made.
QString prepareFolder(const QString& dataDir, QString* error);

// A fresh storage name: 32 random hexadecimal digits.
QString newStorageKey();

// The content type of a stored file, judged from the first bytes of its content and from the
// attachment's name ("application/octet-stream" when neither tells).
QByteArray contentTypeOf(const QString& path, const QString& name);

// Programs and scripts (a Windows or ELF executable, "#!", "<?php"), which the library does not
// take.
bool isProgram(const QString& path);

}  // namespace attachment_files
