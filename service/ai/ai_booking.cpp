#include "service/ai/ai_booking.h"

#include "base/record_category_choice.h"
#include "service/ai/ai_sentence.h"

namespace {

AiDirection directionOf(const QString& part) {
    if (aiIsIncomeText(part)) return AiDirection::income;
    // A red packet or a transfer may go either way unless the words say which.
    static const QStringList twoWay{QStringLiteral("红包"), QStringLiteral("转账")};
    static const QStringList paying{QStringLiteral("发"), QStringLiteral("给"), QStringLiteral("付"),
                                    QStringLiteral("送"), QStringLiteral("转出")};
    const bool ambiguous =
        std::any_of(twoWay.begin(), twoWay.end(), [&](const QString& w) { return part.contains(w); });
    if (!ambiguous) return AiDirection::expense;
    const bool pays =
        std::any_of(paying.begin(), paying.end(), [&](const QString& w) { return part.contains(w); });
    return pays ? AiDirection::expense : AiDirection::unknown;
}

// The words of a part without its amount, day and time, and without punctuation at its ends.
QString descriptionOf(const QString& masked) {
    QString text = masked.simplified();
    static const QString edges = QStringLiteral("，,。；;、.!！?？:：和 ");
    while (!text.isEmpty() && edges.contains(text.front())) text.remove(0, 1);
    while (!text.isEmpty() && edges.contains(text.back())) text.chop(1);
    return text;
}

}  // namespace

QList<AiBookingDraft> aiReadBookings(const QString& text, const AiBookingContext& context) {
    QList<AiSpan> masks;
    const std::optional<AiDayMatch> day = aiFindDay(text, context.today);
    if (day) masks.append(day->span);
    const std::optional<AiTimeMatch> time = aiFindTime(text);
    if (time) masks.append(time->span);
    const QString masked = aiMasked(text, masks);
    const QList<AiAmountMatch> amounts = aiFindAmounts(masked);

    // Each amount closes its record: the words since the amount before belong to it, and the words
    // after the last amount to the last record.
    QList<std::pair<AiSpan, std::optional<Money>>> parts;
    qsizetype from = 0;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        const qsizetype to = i + 1 == amounts.size() ? masked.size() : amounts.at(i).span.end();
        parts.append({{from, to - from}, amounts.at(i).amount});
        from = to;
    }
    if (amounts.isEmpty()) parts.append({{0, masked.size()}, std::nullopt});

    QList<AiBookingDraft> drafts;
    for (const auto& [span, amount] : parts) {
        QString part = masked.mid(span.start, span.length);
        for (const AiAmountMatch& match : amounts)
            if (match.span.start >= span.start && match.span.end() <= span.end())
                part = aiMasked(part, {{match.span.start - span.start, match.span.length}});
        AiBookingDraft draft;
        draft.amount = amount;
        draft.direction = directionOf(text.mid(span.start, span.length));
        draft.date = day ? day->date : context.today;
        draft.time = time ? time->time : QTime(0, 0);
        draft.description = descriptionOf(part);
        if (draft.direction != AiDirection::unknown) {
            const bool isExpense = draft.direction == AiDirection::expense;
            draft.category = chooseRecordCategory(
                draft.description, isExpense ? context.ownExpenseNames : context.ownIncomeNames,
                context.isBusiness, isExpense);
        }
        if (!draft.amount && !draft.category) continue;
        drafts.append(draft);
    }
    return drafts;
}
