/*
 * Keeps a map from category id to icon name in one JSON object on disk. Lookups parse the whole
 * file and drop entries that don't fit, while a change reads the object, edits one key and writes
 * it all back. Forgetting is remembering an empty icon, so both share one path.
 */
#include "core/ledger/custom_category_icons.h"

#include "base/app_paths.h"
#include "base/json_util.h"

#include <QFile>
#include <QSaveFile>

namespace custom_category_icons {

namespace {

// Material icon names only: what the file holds is drawn by name, never interpreted otherwise.
bool isIconName(const QString& icon) {
    // Both tests on a letter or digit are needed, since Qt's also accept characters beyond ASCII:
    // "shopping_cart" passes, "Cart" and "é" do not.
    if (icon.isEmpty() || icon.size() > 64) return false;
    for (const QChar c : icon)
        if (!(c.isLower() && c.unicode() < 128) && !(c.isDigit() && c.unicode() < 128) && c != u'_')
            return false;
    return true;
}

Json read() {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    const std::optional<Json> value = json::parse(file.readAll());
    return value && value->is_object() ? *value : Json::object();
}

// QSaveFile puts the new content in place only on commit, so a write that fails midway leaves the
// former file as it was.
bool write(const Json& content) {
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(json::dumpBytes(content));
    return file.commit();
}

}  // namespace

QString filePath() {
    return AppPaths::instance().documentsDir() + QStringLiteral("/custom_category_icons.json");
}

QHash<qint64, QString> all() {
    QHash<qint64, QString> icons;
    const Json content = read();
    for (auto it = content.begin(); it != content.end(); ++it) {
        bool ok = false;
        // JSON keys are text: "42" becomes id 42, while a key such as "abc" clears ok and is
        // skipped.
        const qint64 id = QString::fromStdString(it.key()).toLongLong(&ok);
        const QString icon = it.value().is_string() ? json::text(it.value()) : QString();
        if (ok && isIconName(icon)) icons.insert(id, icon);
    }
    return icons;
}

bool remember(qint64 id, const QString& icon) {
    // Empty has to be let through first, because isIconName rejects it and it means removal here.
    if (!icon.isEmpty() && !isIconName(icon)) return false;
    Json content = read();
    const std::string key = QString::number(id).toStdString();
    if (icon.isEmpty())
        content.erase(key);
    else
        content[key] = json::str(icon);
    return write(content);
}

bool forget(qint64 id) {
    return remember(id, QString());
}

}  // namespace custom_category_icons
