#include "service/ai/ai_question.h"

#include "base/record_category_choice.h"
#include "service/ai/ai_sentence.h"

#include <QRegularExpression>

namespace {

bool containsAny(const QString& text, std::initializer_list<const char16_t*> words) {
    for (const char16_t* word : words)
        if (text.contains(QString::fromUtf16(word))) return true;
    return false;
}

std::optional<int> smallNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok) return value;
    const std::optional<qint64> chinese = aiChineseNumber(text);
    if (!chinese || *chinese > 10000) return std::nullopt;
    return int(*chinese);
}

QDate monthEnd(QDate first) {
    return first.addMonths(1).addDays(-1);
}

}  // namespace

std::optional<AiPeriod> aiFindPeriod(const QString& text, QDate today) {
    static const QRegularExpression yearMonth(QStringLiteral("([0-9]{4})年([0-9]{1,2})月"));
    if (const auto match = yearMonth.match(text); match.hasMatch()) {
        const QDate first(match.captured(1).toInt(), match.captured(2).toInt(), 1);
        if (first.isValid()) return AiPeriod{first, monthEnd(first), match.captured(0)};
    }
    static const QRegularExpression recent(
        QStringLiteral("最近([0-9]{1,3}|[一二两三四五六七八九十百]{1,4})天"));
    if (const auto match = recent.match(text); match.hasMatch()) {
        const int days = smallNumber(match.captured(1)).value_or(0);
        if (days >= 1 && days <= 3660) return AiPeriod{today.addDays(1 - days), today, match.captured(0)};
    }
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate monthFirst(today.year(), today.month(), 1);
    struct Word {
        const char16_t* text;
        QDate from;
        QDate to;
    };
    // Longer words first: 上个月 before 本月, 上周 before 周.
    const Word words[] = {
        {u"上个月", monthFirst.addMonths(-1), monthFirst.addDays(-1)},
        {u"上月", monthFirst.addMonths(-1), monthFirst.addDays(-1)},
        {u"这个月", monthFirst, today},
        {u"本月", monthFirst, today},
        {u"这月", monthFirst, today},
        {u"上周", monday.addDays(-7), monday.addDays(-1)},
        {u"上星期", monday.addDays(-7), monday.addDays(-1)},
        {u"本周", monday, today},
        {u"这周", monday, today},
        {u"这星期", monday, today},
        {u"去年", QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)},
        {u"今年", QDate(today.year(), 1, 1), today},
        {u"昨天", today.addDays(-1), today.addDays(-1)},
        {u"今天", today, today},
    };
    for (const Word& word : words) {
        const QString name = QString::fromUtf16(word.text);
        if (text.contains(name)) return AiPeriod{word.from, word.to, name};
    }
    static const QRegularExpression month(
        QStringLiteral("(?<![0-9])([0-9]{1,2}|[一二三四五六七八九十]{1,3})月份?"));
    if (const auto match = month.match(text); match.hasMatch()) {
        const int number = smallNumber(match.captured(1)).value_or(0);
        if (number >= 1 && number <= 12) {
            QDate first(today.year(), number, 1);
            if (first > today) first = first.addYears(-1);
            return AiPeriod{first, monthEnd(first), match.captured(0)};
        }
    }
    return std::nullopt;
}

std::optional<AiQuestion> aiReadQuestion(const QString& whole, const AiBookingContext& context) {
    const QString text = whole.left(kAiMaxReadChars);
    const QDate today = context.today;
    const bool byMonth = containsAny(text, {u"每月", u"每个月", u"各月", u"各个月", u"按月", u"逐月"});
    const bool byDay =
        containsAny(text, {u"每天", u"每日", u"每一天", u"按天", u"按日", u"逐日", u"趋势", u"走势"});
    const bool asks = byMonth || byDay ||
                      containsAny(text, {u"多少", u"几", u"占比", u"比例", u"明细", u"哪些", u"最大", u"最多",
                                         u"最贵", u"统计", u"列出", u"清单", u"？", u"?", u"分类", u"各类"});
    if (!asks) return std::nullopt;
    const std::optional<AiPeriod> period = aiFindPeriod(text, today);
    const bool measured =
        containsAny(text, {u"支出", u"花了", u"花", u"收入", u"结余", u"赚", u"消费", u"开销"});
    if (!period && !measured) return std::nullopt;
    AiQuestion question;
    if (period) {
        question.from = period->from;
        question.to = period->to;
        question.periodText = period->text;
    } else if (byMonth) {
        question.from = QDate(today.year(), 1, 1);
        question.to = today;
        question.periodText = QStringLiteral("今年");
    } else {
        question.from = QDate(today.year(), today.month(), 1);
        question.to = today;
        question.periodText = QStringLiteral("本月");
    }
    if (containsAny(text, {u"结余", u"剩", u"净"}))
        question.measure = AiMeasure::balance;
    else if (containsAny(text, {u"收入", u"赚", u"进账"}))
        question.measure = AiMeasure::income;
    if (containsAny(text, {u"占比", u"比例", u"各类", u"分类", u"各项"}))
        question.shape = AiAnswerShape::byCategory;
    else if (byMonth)
        question.shape = AiAnswerShape::perMonth;
    else if (byDay)
        question.shape = AiAnswerShape::perDay;
    else if (containsAny(text, {u"最大", u"最多", u"最贵", u"前十", u"排行"}))
        question.shape = AiAnswerShape::largest;
    else if (containsAny(text, {u"明细", u"哪些", u"列出", u"清单", u"记录"}))
        question.shape = AiAnswerShape::list;
    // The words of the question less its period, so 上个月 is never read as a category word.
    QString words = text;
    if (period) words.replace(period->text, QStringLiteral(" "));
    const bool isExpense = question.measure != AiMeasure::income;
    if (question.measure != AiMeasure::balance)
        question.category =
            chooseRecordCategory(words, isExpense ? context.ownExpenseNames : context.ownIncomeNames,
                                 context.isBusiness, isExpense);
    return question;
}
