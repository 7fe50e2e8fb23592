#pragma once

#include <QPixmap>
#include <QString>

// A PNG picture shipped in the application's resources (":/…"), read once and kept in the pixmap
// cache; null when it is missing or cannot be read. It is read with the built-in PNG reader alone:
// a plain QPixmap::load first asks every installed image plugin whether it reads the file, and the
// first such question loads them all, tens of milliseconds on the event loop.
QPixmap bundledPicture(const QString& resourcePath);
