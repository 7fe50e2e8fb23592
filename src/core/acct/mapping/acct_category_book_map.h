#pragma once

#include "base/json_util.h"
#include "core/acct/acct_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// The category-to-register page of third-tier books: the rows the service sends, the register
// chosen for each (keyed by category + "#" + "1"/"0"), the words the page shows and the save of all
// choices at once. Nothing here touches widgets.

inline const QString kAcctBookVoucherPaste = QStringLiteral("收支凭证粘贴簿");
inline const QString kAcctBookPurchaseSale = QStringLiteral("进货销货登记簿");
inline const QString kAcctBookTaxDevice = QStringLiteral("税控装置记录");

// "is_expense" as text ("1" when absent): "0" is income, anything else expense.
bool acctBookMapIsExpense(const Json& row);
// category + "#" + "1" or "0".
QString acctBookMapKey(const Json& row);
// The trimmed "book" when it is one of the three registers, else "".
QString acctBookMapChoiceOf(const Json& row);
// The choices of the rows, a later row of the same key overwriting an earlier one.
QHash<QString, QString> acctBookMapChoices(const Json& rows);
// The rows of one direction, in the order received.
Json acctBookMapSection(const Json& rows, bool isExpense);
// Title + "（共 N 个：系统预置 S · 自定义 N−S[ · 未配置账册 U]）".
QString acctBookMapHeader(const QString& title, const Json& sectionRows,
                          const QHash<QString, QString>& choices);
// "系统预置类别" / "自定义类别" + " · " + "登记到：" + register, or "未配置：该类别暂不登记账册".
QString acctBookMapSubtitle(const Json& row, const QString& choice);

// What a save sends: one {"category", "is_expense" (1 when absent), "book"} per row, and how many
// rows have no register.
struct AcctBookMapSaveRows {
    Json rows = Json::array();
    int unset = 0;
};
AcctBookMapSaveRows acctBookMapSaveRows(const Json& rows, const QHash<QString, QString>& choices);
// The toast of an accepted save, and how long it stays (ms).
struct AcctBookMapToast {
    QString text;
    int durationMs = 3000;
};
AcctBookMapToast acctBookMapSavedToast(const AcctBookMapSaveRows& sent);

// One line of the page: a section header or a category row, with the words it shows.
struct AcctBookMapLine {
    bool header = false;
    bool isExpense = true;
    // The header text, or the category.
    QString text;
    // Rows only.
    QString key;
    QString subtitle;
    QString choice;
};
// The expense section, then the income section; a section without rows is left out.
QList<AcctBookMapLine> acctBookMapLines(const Json& rows, const QHash<QString, QString>& choices);

class AcctCategoryBookMap : public QObject {
    Q_OBJECT
public:
    AcctCategoryBookMap(QString phone, qint64 ledgerId, QObject* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isSaving() const { return saving_; }
    const QString& errorText() const { return errorText_; }
    const Json& rows() const { return rows_; }
    const QHash<QString, QString>& choices() const { return choices_; }
    QString choiceOf(const Json& row) const { return choices_.value(acctBookMapKey(row)); }
    QList<AcctBookMapLine> lines() const { return acctBookMapLines(rows_, choices_); }
    void choose(const QString& key, const QString& book);

    QCoro::Task<> load();
    // Sends every row with its choice; nothing while a save is out. On success the register cache
    // of the draft service is dropped for the ledger.
    QCoro::Task<std::optional<AcctResult>> save();
    // What the last save sent.
    const AcctBookMapSaveRows& lastSent() const { return lastSent_; }

signals:
    void changed();

private:
    QString phone_;
    qint64 ledgerId_;
    bool loading_ = true;
    bool saving_ = false;
    QString errorText_;
    Json rows_ = Json::array();
    QHash<QString, QString> choices_;
    AcctBookMapSaveRows lastSent_;
    quint64 generation_ = 0;
};
