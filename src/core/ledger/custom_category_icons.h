#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

// The icons users chose for their custom categories. The service keeps a category's name and
// direction only, so the choice is kept on this device, in "custom_category_icons.json" in the
// documents directory, by the category's service id (unique on the service, whoever owns it).
// A small file read and written whole; a file that cannot be read counts as holding nothing.
namespace custom_category_icons {

QString filePath();
// Every kept choice, by category id.
QHash<qint64, QString> all();
// Keeps `icon` for the category; an empty icon forgets it. False when the file could not be written.
bool remember(qint64 id, const QString& icon);
bool forget(qint64 id);

}  // namespace custom_category_icons
