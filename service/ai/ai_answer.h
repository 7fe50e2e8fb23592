#pragma once

#include "base/json_util.h"
#include "base/money.h"
#include "service/ai/ai_question.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

// Answers to questions about records, and the summary of a conversation. Pure: the records come in.

struct AiRecordRow {
    QDate date;
    QString time;
    QString category;
    Money amount;
    bool isExpense = true;
    QString description;
};

struct AiAnswer {
    QString reply;
    Json blocks = Json::array();
};

// The answer to `question` from the records of its ledger (any period; those outside the question's
// are left out). Sums are exact and shown with two decimals. Shapes: a total with the count; by
// category (a table and a pie of the 14 largest and "其他"); per day (a line chart of at most 30
// days, a table per day for a 31-day period, a bar chart per month for longer periods of at most
// 30 months, a table per month beyond); the ten largest records; a list of at most 200 records.
AiAnswer aiAnswerQuestion(const AiQuestion& question, const QList<AiRecordRow>& records);

// A never-empty text of a conversation: how many messages each side wrote, how many records were
// booked ("已记一笔" in the assistant's texts) and the first user texts cut to 20 characters.
QString aiSummaryText(const QList<QPair<QString, QString>>& roleAndContent);
