#include "service/ai/ai_form.h"

#include "service/ai/ai_reading.h"
#include "service/ai/ai_words.h"

#include <QRegularExpression>

namespace {

// The words of an item told beside a change: those after the change word, which say what the new
// item is (午饭改成外卖了，又花了20: 外卖), and its category from them when they name one.
void keepNewWords(AiBookingDraft& draft, const QString& change, const AiBookingContext& context) {
    // Marks, particles and the joining words of a spend after the item's words (95号，又加了).
    static const QRegularExpression ends(QStringLiteral(
        "^[\\s\\p{P}\\p{S}又还也再了]+|(?:[\\s\\p{P}\\p{S}]*(?:又|还|再|另外|也|多)(?:加|花|买|"
        "付|充|交|用|下单|点)?了?)+$|"
        "[\\s\\p{P}\\p{S}了]+$"));
    const qsizetype at = draft.description.indexOf(change);
    if (at >= 0) {
        QString after = draft.description.mid(at + change.size());
        after.remove(ends);
        if (!after.isEmpty()) {
            if (draft.direction != AiDirection::unknown)
                if (std::optional<QString> category =
                        aiChooseCategory(after, draft.direction == AiDirection::expense, context))
                    draft.category = category;
            draft.description = after;
        }
    }
    draft.description.remove(ends);
}

// The words of an item that said what its record really was (打车应该是35, 其实奶茶是16) without those
// words: its own.
void withoutHedge(AiBookingDraft& draft, const AiBookingContext& context) {
    for (AiWordAt hedge = aiHedgeIn(draft.description); hedge; hedge = aiHedgeIn(draft.description))
        draft.description.remove(hedge.at, hedge.length);
    draft.description = aiWithoutEdgeFillers(draft.description);
    if (!draft.category && draft.direction != AiDirection::unknown)
        draft.category =
            aiChooseCategory(draft.description, draft.direction == AiDirection::expense, context);
}

// 3.12 and 3/12 said to be a day: the day of this year, or of the last when it lies ahead.
std::optional<QDate> dayOfFigures(const QString& words, QDate today) {
    static const QRegularExpression monthDay(QStringLiteral("^([0-9]{1,2})[./]([0-9]{1,2})$"));
    const QRegularExpressionMatch m = monthDay.match(words);
    if (!m.hasMatch()) return std::nullopt;
    const int month = m.captured(1).toInt();
    const int day = m.captured(2).toInt();
    QDate date(today.year(), month, day);
    if (date.isValid() && date > today) date = QDate(today.year() - 1, month, day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

}  // namespace

AiMessageForm aiReadMessageForm(const QString& whole, const AiBookingContext& context) {
    const QString text = whole.trimmed();
    return aiReadMessageForm(aiReadMessage(text, context.today), text.size(), context);
}

AiMessageForm aiReadMessageForm(const AiReading& r, qsizetype length, const AiBookingContext& context) {
    AiMessageForm form;
    form.text = r.text;
    form.length = length;
    form.sums = r.numbers.amounts.size();
    if (length > kAiMaxReadChars) {
        form.kind = AiFormKind::tooLong;
        return form;
    }
    static const QRegularExpression marks(QStringLiteral("^[\\s\\p{P}\\p{S}]*$"));
    if (marks.match(r.text).hasMatch()) return form;
    for (const AiFigureMark& f : r.figures) {
        if (f.amount.kind != AiAmountKind::sure) continue;
        const QString words = r.text.mid(f.amount.span.start, f.amount.span.length);
        form.figures.append({f.amount.amount, words, f.notMoney, f.money, f.namedAs,
                             f.namedDay ? dayOfFigures(words, r.today) : std::nullopt});
    }
    form.yesOrNo = aiYesOrNo(r.text);
    form.day = r.firstDay();
    form.time = r.firstTime();
    form.cancel = aiReadCancel(r);
    form.anotherSpend = aiSaysAnotherSpend(r.text);
    form.changeOrAnother = aiChangeOrAnother(r.text);
    // Over the words less the day words: 这个月 points back at nothing.
    for (qsizetype at = 0; at < r.masked.size() && !form.pointed; ++at)
        form.pointed = aiPointerAt(r.masked, at) > 0;
    if ((form.deletion = aiReadDeletion(r))) {
        form.kind = AiFormKind::deletion;
        return form;
    }
    if ((form.correction = aiReadCorrection(r))) {
        form.kind = AiFormKind::correction;
        // 打车应该是35 with nothing to correct is a booking of its words.
        if (form.correction->hedged) {
            form.drafts = aiReadBookings(r, context);
            for (AiBookingDraft& draft : form.drafts) withoutHedge(draft, context);
        }
        return form;
    }
    if (const QString change = aiSpeaksOfChange(r); !change.isEmpty()) {
        form.kind = AiFormKind::unsure;
        form.changeWords = change;
        form.drafts = aiReadBookings(r, context);
        for (AiBookingDraft& draft : form.drafts) keepNewWords(draft, change, context);
        return form;
    }
    form.drafts = aiReadBookings(r, context);
    form.question = aiReadQuestion(r, context);
    const bool namesAmount = std::any_of(form.drafts.begin(), form.drafts.end(),
                                         [](const AiBookingDraft& d) { return d.namesAmount(); });
    form.kind = form.question && !namesAmount ? AiFormKind::question : AiFormKind::booking;
    return form;
}
