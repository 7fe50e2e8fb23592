#pragma once

#include "core/acct/mapping/acct_category_book_map.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AcctCategoryBookMapModel;
class LoadStateStack;
class QLabel;
class QListView;
class QPushButton;

// "类别 → 账册映射": the categories of a third-tier ledger in an expense and an income section, each
// with the register its records go to ("收支凭证粘贴簿", "进货销货登记簿" or none), all saved at once
// with "保存映射". Returns nothing.
class AcctCategoryBookMapPage : public QWidget {
    Q_OBJECT
public:
    enum Role { kHeaderRole = Qt::UserRole + 1, kSubtitleRole, kKeyRole, kChoiceRole, kUnsetRole };

    AcctCategoryBookMapPage(QString phone, qint64 ledgerId, QWidget* parent = nullptr);
    ~AcctCategoryBookMapPage() override;

    AcctCategoryBookMap& map() { return *map_; }
    QListView* listView() const { return list_; }
    int headerRow(bool isExpense) const;
    // The list row of a row key; -1 when none.
    int rowOfKey(const QString& key) const;

    void scrollToSection(bool isExpense);
    void scrollToBottom();

private:
    void render();
    void animateTo(int value);
    QCoro::Task<> save();

    AcctCategoryBookMap* map_;
    LoadStateStack* body_;
    QListView* list_;
    AcctCategoryBookMapModel* model_;
    QPushButton* saveButton_;
};
