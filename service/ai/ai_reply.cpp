/*
 * Builds the assistant's reply texts and the JSON blocks shown with them. Each function works only
 * from its arguments and keeps no state, so they can be called in any order. Sums in the texts and
 * the table go through formatYuan, while the pie carries numeric values rounded to cents. Deciding
 * which reply fits is left to the caller.
 */
#include "service/ai/ai_reply.h"

#include <algorithm>

namespace {

QString directionWord(bool isExpense) {
    return isExpense ? QStringLiteral("支出") : QStringLiteral("收入");
}

}  // namespace

QString aiBookedText(const AiBookedRecord& record) {
    // The date is always shown; a description of blanks alone counts as none and adds no comma.
    QString detail = record.date.toString(Qt::ISODate);
    if (!record.description.trimmed().isEmpty())
        detail = record.description.trimmed() + QStringLiteral("，") + detail;
    // One arg call with all the values fills the places in a single pass. Chained calls would
    // search the inserted text again, and a description holding %1 would be filled in as well.
    return QStringLiteral("已记一笔%1：%2 %3（%4）")
        .arg(directionWord(record.isExpense), record.category, formatYuan(record.amount), detail);
}

Json aiBookedTableBlock(const QList<AiBookedRecord>& records) {
    Json table = Json::object();
    table["type"] = "table";
    table["title"] = json::str(QStringLiteral("已记 %1 笔").arg(records.size()));
    Json columns = Json::array();
    // The cells of each row below are pushed in this same order; a column added or moved here must
    // be changed there too.
    for (const char* title : {"类型", "分类", "金额", "说明", "日期"}) {
        Json column = Json::object();
        column["title"] = title;
        // Wrapped in std::string because == on two const char pointers compares addresses, not
        // characters.
        if (std::string(title) == "金额") column["align"] = "right";
        columns.push_back(std::move(column));
    }
    table["columns"] = std::move(columns);
    Json rows = Json::array();
    for (const AiBookedRecord& record : records) {
        Json row = Json::array();
        row.push_back(json::str(directionWord(record.isExpense)));
        row.push_back(json::str(record.category));
        row.push_back(json::str(formatYuan(record.amount)));
        row.push_back(json::str(record.description.trimmed()));
        row.push_back(json::str(record.date.toString(Qt::ISODate)));
        rows.push_back(std::move(row));
    }
    table["rows"] = std::move(rows);
    return table;
}

// The suggestions should not be empty, or the text ends right after 比如：.
QString aiAskCategoryText(Money amount, const QStringList& suggestions) {
    return QStringLiteral("这笔 %1 记到哪个分类？比如：%2")
        .arg(formatYuan(amount), suggestions.join(QStringLiteral("、")));
}

QString aiAskAmountText() {
    return QStringLiteral("花了多少钱？");
}

QString aiAskUnclearAmountText(const QString& words, bool foreign) {
    return QStringLiteral("「%1」").arg(words) +
           (foreign ? QStringLiteral("是外币，折合人民币是多少钱？") : QStringLiteral("具体是多少钱？"));
}

// The emptiness test has to stand before item.back(), which needs at least one character.
QString aiAskDayText(const QString& item, const QString& words) {
    // A blank between a figure and the words around it: "这笔 ¥30.00 是…", "这笔 ¥30.00（打车）是…".
    const QString spaced = item.isEmpty() || item.back().unicode() >= 0x80 ? item : item + u' ';
    return QStringLiteral("这笔 %1是「%2」哪一天？").arg(spaced, words);
}

// Expects at least one figure; a single one gets a yes-or-no question, as there is nothing to
// choose between.
QString aiAskWhichAmountText(const QStringList& figures) {
    if (figures.size() == 1) return QStringLiteral("%1 是金额吗？").arg(figures.first());
    return QStringLiteral("%1，哪个是金额？").arg(figures.join(QStringLiteral(" 和 ")));
}

QString aiAskNewRecordText(const QString& item) {
    return QStringLiteral("这笔%1要另记一笔吗？").arg(item);
}

QString aiAskReplaceOrNewText(const QString& record, Money amount) {
    return QStringLiteral("是把「%1」那笔改成 %2，还是另记一笔？").arg(record, formatYuan(amount));
}

QString aiAskDirectionText(Money amount) {
    return QStringLiteral("这笔 %1 是收入还是支出？").arg(formatYuan(amount));
}

QString aiNotUnderstoodText() {
    return QStringLiteral(
        "没看懂这句话。可以这样说：「昨天午饭 35」「上周五打车 28.5 "
        "元」「这个月花了多少」「上个月各类支出占比」");
}

Json aiCategoryPieBlock(const QString& title, QList<QPair<QString, Money>> amounts) {
    // The list is taken by value, so sorting leaves the caller's own untouched. The stable sort
    // keeps equal amounts in the order they were given.
    std::stable_sort(amounts.begin(), amounts.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    Json slices = Json::array();
    Money rest;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        // Zero and negative sums have no slice. After the sort they stand last, so i still counts
        // the slices made so far.
        if (amounts.at(i).second <= Money()) continue;
        // With 16 positive categories, indexes 0 to 13 get their own slices and 14 and 15 are
        // added up in rest. The sum is rounded once at the end, so rounding errors do not pile up.
        if (i >= 14) {
            rest = rest + amounts.at(i).second;
            continue;
        }
        Json slice = Json::object();
        slice["name"] = json::str(amounts.at(i).first);
        slice["value"] = amounts.at(i).second.roundedToCents().toJson();
        slices.push_back(std::move(slice));
    }
    if (rest > Money()) {
        Json slice = Json::object();
        slice["name"] = "其他";
        slice["value"] = rest.roundedToCents().toJson();
        slices.push_back(std::move(slice));
    }
    Json chart = Json::object();
    chart["type"] = "chart";
    chart["chart_type"] = "pie";
    chart["title"] = json::str(title);
    chart["unit"] = "元";
    chart["slices"] = std::move(slices);
    return chart;
}
