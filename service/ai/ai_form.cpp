#include "service/ai/ai_form.h"

#include <QRegularExpression>

namespace {

// The words of an unsure message that name new items: without the words that point back at a
// record (刚才, 那笔) at its head, which say when, not what.
QString withoutPointers(QString text) {
    static const QRegularExpression head(QStringLiteral("^\\s*(?:刚才|刚刚|刚|那笔|这笔|那一笔|这一笔)+"));
    text.remove(head);
    return text;
}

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

}  // namespace

AiMessageForm aiReadMessageForm(const QString& whole, const AiBookingContext& context) {
    AiMessageForm form;
    const QString text = aiBounded(whole).trimmed();
    static const QRegularExpression marks(QStringLiteral("^[\\s\\p{P}\\p{S}]*$"));
    if (marks.match(text).hasMatch()) return form;
    if ((form.deletion = aiReadDeletion(text))) {
        form.kind = AiFormKind::deletion;
        return form;
    }
    if ((form.correction = aiReadCorrection(text))) {
        form.kind = AiFormKind::correction;
        return form;
    }
    if (const QString change = aiSpeaksOfChange(text); !change.isEmpty()) {
        form.kind = AiFormKind::unsure;
        form.changeWords = change;
        form.drafts = aiReadBookings(withoutPointers(text), context);
        for (AiBookingDraft& draft : form.drafts) keepNewWords(draft, change, context);
        return form;
    }
    form.drafts = aiReadBookings(text, context);
    form.question = aiReadQuestion(text, context);
    const bool namesAmount = std::any_of(form.drafts.begin(), form.drafts.end(),
                                         [](const AiBookingDraft& d) { return d.namesAmount(); });
    form.kind = form.question && !namesAmount ? AiFormKind::question : AiFormKind::booking;
    return form;
}

std::optional<bool> aiReadYesOrNo(const QString& text) {
    QString words = text;
    static const QRegularExpression marks(QStringLiteral("[\\s\\p{P}\\p{S}]|[吧啊呀哦嘛呢啦的了]$"));
    words.remove(marks);
    static const QStringList yes{
        QStringLiteral("是"),     QStringLiteral("是的"),     QStringLiteral("对"),
        QStringLiteral("对的"),   QStringLiteral("嗯"),       QStringLiteral("嗯嗯"),
        QStringLiteral("好"),     QStringLiteral("好的"),     QStringLiteral("行"),
        QStringLiteral("可以"),   QStringLiteral("没错"),     QStringLiteral("记"),
        QStringLiteral("记上"),   QStringLiteral("记一下"),   QStringLiteral("记一笔"),
        QStringLiteral("另记"),   QStringLiteral("另记一笔"), QStringLiteral("要"),
        QStringLiteral("新的"),   QStringLiteral("是新的"),   QStringLiteral("新的一笔"),
        QStringLiteral("另一笔"), QStringLiteral("是另一笔"), QStringLiteral("确认"),
        QStringLiteral("就是"),   QStringLiteral("是金额"),   QStringLiteral("ok"),
        QStringLiteral("OK")};
    static const QStringList no{QStringLiteral("不是"),  QStringLiteral("不"),       QStringLiteral("不用"),
                                QStringLiteral("不要"),  QStringLiteral("不记"),     QStringLiteral("否"),
                                QStringLiteral("没有"),  QStringLiteral("不是金额"), QStringLiteral("别记"),
                                QStringLiteral("不用记")};
    if (yes.contains(words)) return true;
    if (no.contains(words)) return false;
    return std::nullopt;
}
