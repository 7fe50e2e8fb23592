#pragma once

#include "base/json_util.h"
#include "ui/attachment/existing_attachments_model.h"
#include "ui/attachment/existing_attachments_page.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <optional>

// What the library screen's tests share: library rows as the service sends them, and the hands
// that click cards and their menus.
namespace library_fixtures {

inline const QString kAll = QStringLiteral("/mosstally/attachment/all");

inline QString filePathOf(qint64 id) {
    return QStringLiteral("/mosstally/attachment/file/%1").arg(id);
}

struct Row {
    qint64 id = 0;
    QString name;
    QString createdAt;
    qint64 refCount = 0;
    qint64 voucherRefCount = 0;
    qint64 registerRefCount = 0;
    // The file's path; filePathOf(id) when none is given.
    std::optional<QString> filePath;
};

inline Json rowJson(const Row& row) {
    Json object = Json::object();
    object["id"] = row.id;
    object["name"] = json::str(row.name);
    object["file_path"] = json::str(row.filePath.value_or(filePathOf(row.id)));
    object["file_size"] = 2048;
    if (!row.createdAt.isEmpty()) object["created_at"] = json::str(row.createdAt);
    object["ref_count"] = row.refCount;
    object["voucher_ref_count"] = row.voucherRefCount;
    object["register_ref_count"] = row.registerRefCount;
    return object;
}

inline Json rows(const QList<Row>& list) {
    Json array = Json::array();
    for (const Row& row : list) array.push_back(rowJson(row));
    return array;
}

inline QByteArray pngBytes(const QColor& color = Qt::darkGreen, QSize size = QSize(32, 24)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The names of the cards, top to bottom.
inline QStringList shownNames(const ExistingAttachmentsPage* page) {
    QStringList names;
    for (int row = 0; row < page->proxy()->rowCount(); ++row)
        names << page->proxy()->index(row, 0).data().toString();
    return names;
}

inline QStringList shownMetaLines(const ExistingAttachmentsPage* page) {
    QStringList lines;
    for (int row = 0; row < page->proxy()->rowCount(); ++row)
        lines << page->proxy()->index(row, 0).data(ExistingAttachmentsModel::MetaRole).toString();
    return lines;
}

// The card of the `row`-th shown entry, scrolled into view.
inline QRect cardRectOf(ExistingAttachmentsPage* page, int row) {
    const QModelIndex index = page->proxy()->index(row, 0);
    page->view()->scrollTo(index);
    return page->view()->visualRect(index);
}

// A click on the card of the `row`-th shown entry (away from its menu button).
inline void clickCard(ExistingAttachmentsPage* page, int row) {
    const QRect rect = cardRectOf(page, row);
    QTest::mouseClick(page->view()->viewport(), Qt::LeftButton, {},
                      QPoint(rect.left() + 120, rect.center().y()));
}

// A click on the menu button of the `row`-th card; the menu it opened, or null.
inline QMenu* openCardMenu(ExistingAttachmentsPage* page, int row) {
    const QRect rect = cardRectOf(page, row);
    QTest::mouseClick(page->view()->viewport(), Qt::LeftButton, {},
                      ExistingAttachmentDelegate::menuButtonRect(rect).center());
    for (QMenu* menu : page->findChildren<QMenu*>(QStringLiteral("existingAttachmentMenu")))
        if (menu->isVisible()) return menu;
    return nullptr;
}

inline QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) texts << action->text();
    return texts;
}

inline QAction* menuAction(const QMenu* menu, const QString& objectName) {
    for (QAction* action : menu->actions())
        if (action->objectName() == objectName) return action;
    return nullptr;
}

// Opens the menu of the `row`-th card and chooses the entry `objectName`; false when either is
// not there.
inline bool chooseFromMenu(ExistingAttachmentsPage* page, int row, const QString& objectName) {
    QMenu* menu = openCardMenu(page, row);
    QAction* action = menu ? menuAction(menu, objectName) : nullptr;
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    menu->close();
    return true;
}

}  // namespace library_fixtures
