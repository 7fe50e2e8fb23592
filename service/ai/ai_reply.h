#pragma once

#include "base/json_util.h"
#include "base/money.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The texts and blocks of the assistant's replies. Pure.

struct AiBookedRecord {
    bool isExpense = true;
    QString category;
    Money amount;
    QString description;
    QDate date;
};

// "已记一笔支出：餐饮 ¥35.00（午饭，2024-03-04）"; without a description "（2024-03-04）".
QString aiBookedText(const AiBookedRecord& record);
// A table block of several booked records: 类型, 分类, 金额, 说明, 日期.
Json aiBookedTableBlock(const QList<AiBookedRecord>& records);

// "这笔 ¥35.00 记到哪个分类？比如：餐饮、交通"
QString aiAskCategoryText(Money amount, const QStringList& suggestions);
// "花了多少钱？"
QString aiAskAmountText();
// An amount whose sum in yuan is unknown: "「50美元」是外币，折合人民币是多少钱？",
// "「20多块」具体是多少钱？"
QString aiAskUnclearAmountText(const QString& words, bool foreign);
// The day of an item whose time words name no one day: "这笔 ¥30.00（打车）是「上周」哪一天？";
// `item` is the item as a reply names it ("¥30.00（打车）").
QString aiAskDayText(const QString& item, const QString& words);
// Which figure is the amount: "553 和 12306，哪个是金额？"; one figure: "84 是金额吗？".
QString aiAskWhichAmountText(const QStringList& figures);
// An item told beside a change or a delete: "这笔 ¥20.00（外卖）要另记一笔吗？"; `item` as a reply
// names it.
QString aiAskNewRecordText(const QString& item);
// A new figure said of a record just booked: "是把「奶茶」那笔改成 ¥16.00，还是另记一笔？".
QString aiAskReplaceOrNewText(const QString& record, Money amount);
// "这笔 ¥200.00 是收入还是支出？"
QString aiAskDirectionText(Money amount);
// The reply to a text the assistant cannot read, with examples.
QString aiNotUnderstoodText();

// A pie block of amounts per category, largest first: the 14 largest and the rest as "其他".
Json aiCategoryPieBlock(const QString& title, QList<QPair<QString, Money>> amounts);
