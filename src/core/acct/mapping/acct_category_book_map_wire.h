#pragma once

#include "base/json_util.h"
#include "core/acct/mapping/acct_category_book_map.h"

// The category-to-register map on the wire: the rows the service sends and the rows a save sends.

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
AcctBookMapToast acctBookMapSavedToast(const AcctBookMapSaveRows& sent);
// The expense section, then the income section; a section without rows is left out.
QList<AcctBookMapLine> acctBookMapLines(const Json& rows, const QHash<QString, QString>& choices);

struct AcctCategoryBookMap::Wire {
    // The objects of the list answer, in its order.
    Json rows = Json::array();
    // What the last save sent.
    AcctBookMapSaveRows lastSent;
};
