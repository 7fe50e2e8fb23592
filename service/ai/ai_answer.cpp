/*
 * Answers a bookkeeping question from a list of records, as a sentence plus, for the breakdown
 * shapes, tables or charts in JSON. One pass keeps the records of the asked period and category
 * and sums income and expense; the question's shape then decides which blocks are built from the
 * kept rows. The helpers above the entry point build those blocks and share the row and category
 * limits. Separately, an earlier conversation is condensed into one short text from its roles and
 * contents. Nothing is kept between calls.
 */
#include "service/ai/ai_answer.h"

#include "service/ai/ai_reply.h"

#include <QMap>
#include <algorithm>

namespace {

constexpr int kLargestCount = 10;
// Caps the rows of the month, category and detail tables; rows past it are dropped while the sums
// in the reply still cover them.
constexpr int kListRows = 200;
// The longest category axis a bar or line chart gets; longer periods go to a table or are grouped
// by month.
constexpr int kChartCategories = 30;

// The switch has no default, so a compiler can warn when a measure is added. Expense breaks out to
// the final return, which also serves as the fallback.
QString measureWord(AiMeasure measure) {
    switch (measure) {
        case AiMeasure::income:
            return QStringLiteral("收入");
        case AiMeasure::balance:
            return QStringLiteral("结余");
        case AiMeasure::expense:
            break;
    }
    return QStringLiteral("支出");
}

// The align field is written just for right-aligned columns; the others leave it out.
Json column(const char* title, bool right = false) {
    Json c = Json::object();
    c["title"] = title;
    if (right) c["align"] = "right";
    return c;
}

// Takes the columns as pairs of title and right alignment. The rows begin as an empty array, to be
// filled by addRow.
Json table(const QString& title, std::initializer_list<std::pair<const char*, bool>> columns) {
    Json t = Json::object();
    t["type"] = "table";
    t["title"] = json::str(title);
    Json cols = Json::array();
    for (const auto& [name, right] : columns) cols.push_back(column(name, right));
    t["columns"] = std::move(cols);
    t["rows"] = Json::array();
    return t;
}

// Cells are matched to columns by position and nothing checks their number, so a caller must pass
// them in the order given to table.
void addRow(Json& table, const QStringList& cells) {
    Json row = Json::array();
    for (const QString& cell : cells) row.push_back(json::str(cell));
    table["rows"].push_back(std::move(row));
}

// Values are matched to categories by index, so the lists of a series must be as long as the
// categories.
Json seriesChart(const char* kind, const QString& title, const QStringList& categories,
                 const QList<QPair<QString, QList<Money>>>& series) {
    Json chart = Json::object();
    chart["type"] = "chart";
    chart["chart_type"] = kind;
    chart["title"] = json::str(title);
    chart["unit"] = "元";
    Json cats = Json::array();
    for (const QString& c : categories) cats.push_back(json::str(c));
    chart["categories"] = std::move(cats);
    Json list = Json::array();
    for (const auto& [name, values] : series) {
        Json s = Json::object();
        s["name"] = json::str(name);
        Json v = Json::array();
        // Rounding to cents happens here, on the finished sum of a day or month, so that the
        // rounding of single records does not add up.
        for (Money m : values) v.push_back(m.roundedToCents().toJson());
        s["values"] = std::move(v);
        list.push_back(std::move(s));
    }
    chart["series"] = std::move(list);
    return chart;
}

QString recordText(const AiRecordRow& r) {
    return r.description.trimmed();
}

// The months of the question's period: a bar chart of at most 30 months, a table beyond.
Json monthBlock(const AiQuestion& question, const QString& scope, const QString& measured,
                const QMap<QDate, QPair<Money, Money>>& perDay) {
    const bool balance = question.measure == AiMeasure::balance;
    const QString word = measureWord(question.measure);
    // Keyed by the first day of the month: 2024-03-05 and 2024-03-20 both add to 2024-03-01. The
    // loop below looks months up by the same key.
    QMap<QDate, QPair<Money, Money>> perMonth;
    for (auto it = perDay.cbegin(); it != perDay.cend(); ++it) {
        auto& month = perMonth[QDate(it.key().year(), it.key().month(), 1)];
        month.first += it->first;
        month.second += it->second;
    }
    QStringList categories;
    QList<Money> incomes;
    QList<Money> expenses;
    // Within one year 3月 is enough; across years the label needs the year, or March of two years
    // would read the same.
    const bool oneYear = question.from.year() == question.to.year();
    // Starting on the first keeps the last month in. From 01-31 to 03-10, stepping from the 31st
    // would reach a late March day past the end and lose March. Months without records are still
    // listed, with zero.
    for (QDate m(question.from.year(), question.from.month(), 1); m <= question.to; m = m.addMonths(1)) {
        categories.append(oneYear ? QStringLiteral("%1月").arg(m.month())
                                  : m.toString(QStringLiteral("yyyy-MM")));
        incomes.append(perMonth.value(m).first);
        expenses.append(perMonth.value(m).second);
    }
    if (categories.size() <= kChartCategories) {
        QList<QPair<QString, QList<Money>>> series;
        if (balance)
            series = {{QStringLiteral("收入"), incomes}, {QStringLiteral("支出"), expenses}};
        else
            series = {{word, question.measure == AiMeasure::income ? incomes : expenses}};
        return seriesChart("bar", scope + QStringLiteral("每月") + measured, categories, series);
    }
    Json t = table(scope + QStringLiteral("每月") + measured, {{"月份", false}, {"金额", true}});
    for (qsizetype i = 0; i < categories.size() && i < kListRows; ++i)
        addRow(t, {categories.at(i),
                   formatYuan(question.measure == AiMeasure::income ? incomes.at(i) : expenses.at(i))});
    return t;
}

}  // namespace

// Both ends of the period are included. Income and expense are summed over everything that passes
// the period and category filters, whatever the measure, while rows holds just the side asked for,
// or both sides for a balance.
AiAnswer aiAnswerQuestion(const AiQuestion& question, const QList<AiRecordRow>& records) {
    const bool balance = question.measure == AiMeasure::balance;
    const bool wantExpense = question.measure != AiMeasure::income;
    QList<AiRecordRow> rows;
    Money income;
    Money expense;
    for (const AiRecordRow& r : records) {
        if (r.date < question.from || r.date > question.to) continue;
        if (question.category && r.category != *question.category) continue;
        if (r.isExpense)
            expense += r.amount;
        else
            income += r.amount;
        if (balance || r.isExpense == wantExpense) rows.append(r);
    }
    const QString scope = question.periodText + (question.category ? *question.category : QString());
    const QString word = measureWord(question.measure);
    // For a balance this is the expense sum too, which matches the rows left after the incomes are
    // removed below.
    const Money total = question.measure == AiMeasure::income ? income : expense;
    AiAnswer answer;

    // Comes before the empty check, so a balance over a period without records is answered with
    // zero sums and 0 笔. The count covers income and expense records together.
    if (balance && question.shape == AiAnswerShape::total) {
        answer.reply = QStringLiteral("%1收入 %2，支出 %3，结余 %4（共 %5 笔）。")
                           .arg(scope, formatYuan(income), formatYuan(expense), formatYuan(income - expense))
                           .arg(rows.size());
        return answer;
    }
    // A balance asked by category, per day or as a list reads the expenses; per day shows both.
    if (balance && question.shape != AiAnswerShape::perDay) {
        // Keeps the order of the remaining rows. The sums are already taken, so income is still
        // complete for the reply.
        rows.erase(
            std::remove_if(rows.begin(), rows.end(), [](const AiRecordRow& r) { return !r.isExpense; }),
            rows.end());
    }
    const QString measured = balance ? QStringLiteral("支出") : word;
    // Past this point there is at least one row, so the largest shape has something to show and
    // the period is not reversed.
    if (rows.isEmpty()) {
        answer.reply = QStringLiteral("%1没有%2记录。").arg(scope, measured);
        return answer;
    }

    switch (question.shape) {
        // A balance never gets here: it was answered above.
        case AiAnswerShape::total:
            // Without a category the sum is every category's: the answer says it is the total.
            answer.reply =
                QStringLiteral("%1%2%3 %4，共 %5 笔。")
                    .arg(scope, question.category ? QString() : QStringLiteral("总"), word, formatYuan(total))
                    .arg(rows.size());
            break;
        case AiAnswerShape::byCategory: {
            // The map orders categories by name, and the stable sort below keeps that order among
            // equal amounts.
            QMap<QString, QPair<Money, int>> byCategory;
            for (const AiRecordRow& r : rows) {
                auto& entry = byCategory[r.category];
                entry.first += r.amount;
                entry.second += 1;
            }
            const Money sum = balance ? expense : total;
            QList<QPair<QString, Money>> amounts;
            for (auto it = byCategory.cbegin(); it != byCategory.cend(); ++it)
                amounts.append({it.key(), it->first});
            std::stable_sort(amounts.begin(), amounts.end(),
                             [](const auto& a, const auto& b) { return a.second > b.second; });
            answer.reply = QStringLiteral("%1%2 %3，共 %4 笔，分 %5 类。")
                               .arg(scope, measured, formatYuan(sum))
                               .arg(rows.size())
                               .arg(amounts.size());
            Json t = table(scope + measured + QStringLiteral("分类"),
                           {{"分类", false}, {"金额", true}, {"笔数", true}, {"占比", true}});
            for (const auto& [name, amount] : amounts) {
                // Shares in hundredths of a percent, from exact micros.
                const double share =
                    sum.isZero() ? 0 : double(amount.micros()) * 100.0 / double(sum.micros());
                if (t["rows"].size() < size_t(kListRows))
                    addRow(t, {name, formatYuan(amount), QString::number(byCategory.value(name).second),
                               formatFixed(share, 1) + QStringLiteral("%")});
            }
            answer.blocks.push_back(std::move(t));
            // The pie is handed all categories, largest first, not just those that fit in the
            // table.
            answer.blocks.push_back(aiCategoryPieBlock(scope + measured + QStringLiteral("占比"), amounts));
            break;
        }
        case AiAnswerShape::perDay:
        case AiAnswerShape::perMonth: {
            // Plus one because both ends count: the 1st to the 30th is 29 days apart but 30 days
            // long.
            const qint64 days = question.from.daysTo(question.to) + 1;
            QMap<QDate, QPair<Money, Money>> perDay;  // income, expense
            for (const AiRecordRow& r : rows)
                (r.isExpense ? perDay[r.date].second : perDay[r.date].first) += r.amount;
            answer.reply = balance ? QStringLiteral("%1收入 %2，支出 %3，结余 %4。")
                                         .arg(scope, formatYuan(income), formatYuan(expense),
                                              formatYuan(income - expense))
                                   : QStringLiteral("%1%2 %3，共 %4 笔。")
                                         .arg(scope, word, formatYuan(total))
                                         .arg(rows.size());
            const auto value = [&](const QPair<Money, Money>& pair) {
                return question.measure == AiMeasure::income ? pair.first : pair.second;
            };
            // Asked per day, up to 30 days become a line chart, 31 days a table and anything
            // longer a chart or table by month. 32 days from 1 March to 1 April thus give two
            // bars.
            if (question.shape == AiAnswerShape::perMonth) {
                answer.blocks.push_back(monthBlock(question, scope, measured, perDay));
            } else if (days <= kChartCategories) {
                QStringList categories;
                QList<Money> incomes;
                QList<Money> expenses;
                // Walks the calendar rather than the map, so days without records appear as zero
                // and the line has no gaps. With at most 30 days, MM-dd cannot repeat.
                for (QDate d = question.from; d <= question.to; d = d.addDays(1)) {
                    categories.append(d.toString(QStringLiteral("MM-dd")));
                    incomes.append(perDay.value(d).first);
                    expenses.append(perDay.value(d).second);
                }
                QList<QPair<QString, QList<Money>>> series;
                if (balance) {
                    series = {{QStringLiteral("收入"), incomes}, {QStringLiteral("支出"), expenses}};
                } else {
                    series = {{word, question.measure == AiMeasure::income ? incomes : expenses}};
                }
                answer.blocks.push_back(
                    seriesChart("line", scope + QStringLiteral("每日") + measured, categories, series));
            } else if (days <= 31) {
                // One day more than a chart holds: a table keeps every day.
                Json t = table(scope + QStringLiteral("每日") + measured, {{"日期", false}, {"金额", true}});
                for (QDate d = question.from; d <= question.to; d = d.addDays(1))
                    addRow(t, {d.toString(Qt::ISODate), formatYuan(value(perDay.value(d)))});
                answer.blocks.push_back(std::move(t));
            } else {
                answer.blocks.push_back(monthBlock(question, scope, measured, perDay));
            }
            break;
        }
        case AiAnswerShape::largest: {
            QList<AiRecordRow> sorted = rows;
            // Stable, so records of equal amount stay in the order they were passed in, which also
            // decides who makes the cut.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const AiRecordRow& a, const AiRecordRow& b) { return a.amount > b.amount; });
            // With 4 records the reply and the title say 4, not 10.
            const qsizetype shown = std::min<qsizetype>(sorted.size(), kLargestCount);
            answer.reply = QStringLiteral("%1金额最大的 %2 笔%3：").arg(scope).arg(shown).arg(measured);
            Json t = table(scope + QStringLiteral("最大的%1笔").arg(shown),
                           {{"日期", false}, {"分类", false}, {"金额", true}, {"说明", false}});
            for (qsizetype i = 0; i < shown; ++i) {
                const AiRecordRow& r = sorted.at(i);
                addRow(t, {r.date.toString(Qt::ISODate), r.category, formatYuan(r.amount), recordText(r)});
            }
            answer.blocks.push_back(std::move(t));
            break;
        }
        case AiAnswerShape::list: {
            answer.reply = QStringLiteral("%1%2共 %3 笔，合计 %4。")
                               .arg(scope, measured)
                               .arg(rows.size())
                               .arg(formatYuan(balance ? expense : total));
            if (rows.size() > kListRows)
                answer.reply += QStringLiteral("记录较多，下表只列出前 %1 笔。").arg(kListRows);
            Json t =
                table(scope + measured + QStringLiteral("明细"),
                      {{"日期", false}, {"时间", false}, {"分类", false}, {"金额", true}, {"说明", false}});
            // Rows are listed in the order the caller passed them; nothing sorts them here.
            for (qsizetype i = 0; i < rows.size() && i < kListRows; ++i) {
                const AiRecordRow& r = rows.at(i);
                addRow(t, {r.date.toString(Qt::ISODate), r.time, r.category, formatYuan(r.amount),
                           recordText(r)});
            }
            answer.blocks.push_back(std::move(t));
            break;
        }
    }
    return answer;
}

// Roles other than user and assistant are skipped. Up to three user messages are quoted, the
// earliest in the list.
QString aiSummaryText(const QList<QPair<QString, QString>>& roleAndContent) {
    int users = 0;
    int assistants = 0;
    int booked = 0;
    QStringList firstTexts;
    for (const auto& [role, content] : roleAndContent) {
        if (role == u"user") {
            ++users;
            // Collapses line breaks and runs of spaces, so a quote stays on one line. A blank
            // message is counted but not quoted; one of 21 characters is cut to 20 plus an
            // ellipsis, one of 20 stays whole.
            const QString text = content.simplified();
            if (!text.isEmpty() && firstTexts.size() < 3)
                firstTexts.append(text.size() > 20 ? text.left(20) + QStringLiteral("…") : text);
        } else if (role == u"assistant") {
            ++assistants;
            // Counts occurrences, not messages: a reply that contains the phrase twice adds 2. The
            // number depends on this exact wording in the assistant's replies.
            booked += int(content.count(QStringLiteral("已记一笔")));
        }
    }
    QString summary = QStringLiteral("此前共有 %1 条用户消息、%2 条助手回复，记账 %3 笔。")
                          .arg(users)
                          .arg(assistants)
                          .arg(booked);
    // The separator closes one quote and opens the next, so the outer brackets are added once
    // around the joined text: 「a」「b」.
    if (!firstTexts.isEmpty())
        summary += QStringLiteral("用户先说了：「") + firstTexts.join(QStringLiteral("」「")) +
                   QStringLiteral("」。");
    return summary;
}
