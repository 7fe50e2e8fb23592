#pragma once

#include "core/ledger/ledger_settings.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

Q_DECLARE_METATYPE(Ledger)

// The rows of the ledger settings list and which of them is the current ledger. The list is only
// ever replaced whole; the current marks change on their own.
class LedgerListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        // The row (a Ledger).
        LedgerRole = Qt::UserRole + 1,
        // The row is the current ledger (bool).
        CurrentRole,
        // The lines of the card under its name (QStringList).
        LinesRole,
        // "ledger_item_" + the row's identity key: the row's fixed key.
        KeyRole,
        // "ledger_more_" + the name: the key of the row's menu button.
        MoreKeyRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the list; `current` holds one mark per row.
    void setLedgers(QList<Ledger> ledgers, QList<bool> current);
    // New current marks, one per row; only the rows whose mark changed are redrawn.
    void setCurrent(const QList<bool>& current);

    const QList<Ledger>& ledgers() const { return ledgers_; }
    bool isCurrent(int row) const { return current_.value(row); }
    // The row whose KeyRole or MoreKeyRole is `key`; an invalid index when none is.
    QModelIndex indexOfKey(const QString& key) const;

private:
    QList<Ledger> ledgers_;
    QList<bool> current_;
};

// Draws each ledger as a card: the icon box (a filled check for the current ledger, a person for a
// system ledger, a bookmark otherwise), the name, its lines, the "使用中" badge of the current
// ledger and the menu button; the current card is raised and outlined. A click on the menu button
// asks for the row's menu, a click elsewhere on the card taps the row.
class LedgerCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The card inside an item's rectangle, and its menu button inside the item's rectangle.
    static QRect cardRect(const QRect& itemRect);
    static QRect moreButtonRect(const QRect& itemRect);

signals:
    void rowTapped(const QModelIndex& index);
    // `buttonRect` in the coordinates of the view's viewport.
    void menuRequested(const QModelIndex& index, const QRect& buttonRect);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The list of ledger cards: no frame, no selection, scrolled by pixels, the cards laid out again
// whenever the width changes (their text wraps to it).
class LedgerListView : public QListView {
    Q_OBJECT
public:
    explicit LedgerListView(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
