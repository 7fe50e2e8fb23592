/*
 * Looks pictures up in the pixmap cache by resource path; a failed read is not stored, so the next
 * call tries again.
 */
#include "ui/kit/bundled_picture.h"

#include <QImageReader>
#include <QPixmapCache>

QPixmap bundledPicture(const QString& resourcePath) {
    QPixmap picture;
    if (QPixmapCache::find(resourcePath, &picture)) return picture;
    QImageReader reader(resourcePath, "png");
    reader.setAutoDetectImageFormat(false);
    picture = QPixmap::fromImage(reader.read());
    if (!picture.isNull()) QPixmapCache::insert(resourcePath, picture);
    return picture;
}
