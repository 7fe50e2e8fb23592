#include "service/ai/ai_plan.h"

#include "base/ledger_categories.h"
#include "base/record_category_choice.h"
#include "service/ai/ai_reply.h"
#include "service/ai/ai_words.h"
#include "service/ledger/ledger_api.h"
#include "service/record/record_api.h"

namespace {

// The most records one message books: a reply's table holds no more rows.
constexpr qsizetype kMaxBookedAtOnce = 200;
constexpr int kSuggestedCount = 5;

const QString kFutureText = QStringLiteral("暂不支持记录未来日期的账单，请在发生当天或之后再记。");
const QString kTooManyText = QStringLiteral(
    "这条消息太长了，一次记不了这么多笔（最多 200 笔），请拆成几条分开发送。这次什么都没有记。");
const QString kTooLongText =
    QStringLiteral("这条消息太长了（超过 8000 字），请只发要记的账或要问的事。这次什么都没有记。");
const QString kBatchCorrectionText =
    QStringLiteral("批量发送不会修改或删除已记的账，请在对话中直接说要改哪一笔。");
const QString kWhatToChangeText =
    QStringLiteral("要改成多少钱，或者哪个分类？比如「刚才那笔改成40」「改成交通」。");

// A write to a ledger shared read-only is told the ledger's own words.
using ledger_access::kReadOnlyText;

// Two lines of a reply; the first alone when the second is empty.
QString twoLines(const QString& first, const QString& second) {
    return second.isEmpty() ? first : first + u'\n' + second;
}

bool sameSum(Money a, Money b) {
    return a.roundedToCents() == b.roundedToCents();
}

// True when the text holds two characters or more of the item's words in a row, other than
// words of paying or pointing (付了尾款 is named by 尾款, not by 付了).
bool namesWords(const QString& text, const QString& words) {
    static const QStringList plain = [] {
        QStringList list =
            aiMoneyVerbs() + aiBuyingVerbs() +
            QStringList{QStringLiteral("一笔"), QStringLiteral("了个"), QStringLiteral("一个")};
        for (const AiPointer& p : aiPointers()) list.append(p.words);
        return list;
    }();
    for (qsizetype length = std::min<qsizetype>(words.size(), 8); length >= 2; --length)
        for (qsizetype at = 0; at + length <= words.size(); ++at) {
            const QString part = words.mid(at, length);
            if (!plain.contains(part) && !part.contains(u' ') && text.contains(part)) return true;
        }
    return false;
}

// True when the words a correction or a delete names a record by (午饭那笔) name one with this
// description or category: either words hold the other's, or they are its category.
bool namesRecord(const QString& named, const QString& description, const QString& category) {
    return namesWords(named, description) || namesWords(description, named) || named == category;
}

// The words that name an item, without the verbs of buying, the measure word and the pointing words
// around them (买了杯奶茶: 奶茶).
QString itemCore(const QString& description) {
    QString words = aiWithoutEdgeFillers(description);
    static const QStringList verbs =
        aiBuyingVerbs() + QStringList{QStringLiteral("买"), QStringLiteral("吃"), QStringLiteral("喝"),
                                      QStringLiteral("点"), QStringLiteral("叫"), QStringLiteral("交")};
    static const QString measures = QStringLiteral("个杯份瓶件双条只块本张盒包袋桶碗斤箱支根串台辆束");
    for (bool changed = true; changed && words.size() > 1;) {
        changed = false;
        for (const QString& verb : verbs)
            if (words.size() > verb.size() && words.startsWith(verb)) {
                words.remove(0, verb.size());
                changed = true;
            }
        if (words.size() > 1 && measures.contains(words.front()) && changed) words.remove(0, 1);
    }
    return aiWithoutEdgeFillers(words);
}

// True when two items' words name the same thing: the same words, or words of two characters or more
// inside the other's.
bool sameItem(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    return a == b || (a.size() >= 2 && b.contains(a)) || (b.size() >= 2 && a.contains(b));
}

// How a reply names the record a correction or a delete meant: "¥45.00 那笔" (spaced),
// "「午饭」那笔", "刚才那笔".
QString whichRecord(const std::optional<Money>& from, const QString& named) {
    return from               ? aiSpaced(formatYuan(*from)) + QStringLiteral("那笔")
           : !named.isEmpty() ? QStringLiteral("「%1」那笔").arg(named)
                              : QStringLiteral("刚才那笔");
}

QString recordWords(const AiWrittenRecord& r) {
    QString detail = r.date;
    if (!r.description.trimmed().isEmpty()) detail = r.description.trimmed() + QStringLiteral("，") + detail;
    return QStringLiteral("%1 %2 ¥%3（%4）")
        .arg(r.isExpense ? QStringLiteral("支出") : QStringLiteral("收入"), r.category,
             formatFixed(r.amount, 2), detail);
}

// "这次没有记：¥30.00（午饭）、「十几块」（打车）。", naming every item of the message; `then` follows.
// A question's words are no item's: `withWords` false names the amounts alone.
QString notBookedText(const QList<AiBookingDraft>& drafts, const QString& then = {}, bool withWords = true) {
    QList<AiOpenDraft> items;
    for (const AiBookingDraft& draft : drafts) {
        if (!draft.namesAmount()) continue;
        items.append(AiOpenDraft::of(draft));
        if (!withWords) items.back().description.clear();
    }
    if (items.isEmpty()) return QString();
    return QStringLiteral("这次没有记：") + aiWaitingList(items).trimmed() + QStringLiteral("。") + then;
}

// What keeps the draft from being saved, in the record routes' words; none when it may be saved.
// The record routes' bounds hold for the amount as read; then it becomes whole cents (half away from
// zero), as the service keeps money, and must still be above zero. A draft that still waits for its
// category is checked on what it has.
std::optional<QString> faultOf(AiOpenDraft& draft) {
    const QString category = draft.category.value_or(QStringLiteral("?"));
    if (draft.amount) {
        if (std::optional<QString> fault =
                records::valuesFault(category, *draft.amount, draft.date, draft.time))
            return fault;
        if (draft.amount->abs().micros() < Money::kMaxMicros / 2)
            draft.amount = draft.amount->roundedToCents();
    }
    return records::valuesFault(category, draft.amount.value_or(Money::fromCents(1)), draft.date, draft.time);
}

QString refusalText(const AiOpenDraft& draft, const QString& fault) {
    return QStringLiteral("这笔%1没有记：%2。").arg(aiSpaced(draft.amountWords()), fault);
}

// The sum a correction sets on a record or an item that had `old`: its sum, or `old` less or more
// by it (多记了10, 少记了10).
Money changedSum(const AiCorrection& c, Money old) {
    const Money by = c.negative ? -c.to->amount : c.to->amount;
    if (c.relative == 0) return by;
    return old.tryAdd(c.relative < 0 ? -by : by).value_or(Money());
}

// "减去 ¥10.00，" for 多记了10, "加上 ¥10.00，" for 少记了10; nothing for a new sum.
QString byWords(const AiCorrection& c) {
    if (c.relative == 0) return {};
    return (c.relative < 0 ? QStringLiteral("减去 %1，") : QStringLiteral("加上 %1，"))
        .arg(formatYuan(c.to->amount));
}

// What a correction sets, checked: the sum (a sure one in yuan, above zero), else the category of its
// words; the refusal in words when it sets neither.
std::optional<QString> correctionFault(const AiCorrection& c) {
    if (c.to && c.to->kind != AiAmountKind::sure)
        return QStringLiteral("没有改：「%1」不是确切的人民币金额。").arg(c.toWords);
    if (!c.to && c.category.isEmpty()) return kWhatToChangeText;
    return std::nullopt;
}

// What a reply is made of before the plan takes it.
struct Said {
    QString reply;
    bool unreadable = false;
};

class Planner {
public:
    Planner(const AiMessageForm& form, const AiTurnInput& input)
        : form_(form), in_(input), waiting_(input.waiting) {}

    AiPlan run() {
        const Said said = reply();
        plan_.reply = said.reply;
        plan_.unreadable = said.unreadable;
        if (!in_.expired.isEmpty()) {
            if (!plan_.reply.isEmpty()) plan_.reply += u'\n';
            plan_.reply +=
                QStringLiteral("之前待确认的%1等待太久，已不记了。").arg(aiWaitingList(in_.expired));
        }
        // What waits: an item this message asked or answered starts its wait again, the others count
        // one more message (a batch reading counts none).
        for (AiOpenDraft& draft : waiting_) {
            if (draft.touched) {
                draft.since = in_.now;
                draft.later = 0;
            } else if (!in_.batch) {
                ++draft.later;
            }
        }
        plan_.waiting = waiting_;
        return plan_;
    }

private:
    const AiLedgerWords& words(qint64 ledgerId) const {
        static const AiLedgerWords none;
        const auto it = in_.ledgers.constFind(ledgerId);
        return it == in_.ledgers.constEnd() ? none : *it;
    }
    const AiLedgerWords& ownWords() const { return words(in_.ledgerId); }

    // A category named in the text for a record of a ledger: an own name or a preset of that
    // direction, then the keyword and merchant tables.
    std::optional<QString> categoryIn(const QString& text, bool isExpense, qint64 ledgerId = 0) const {
        const AiLedgerWords& w = words(ledgerId ? ledgerId : in_.ledgerId);
        return chooseRecordCategory(text, isExpense ? w.ownExpense : w.ownIncome, w.isBusiness, isExpense);
    }

    // A category of the direction whose name the text holds (the ledger's own or a preset).
    std::optional<QString> namedCategory(const QString& text, bool isExpense) const {
        QStringList names = isExpense ? ownWords().ownExpense : ownWords().ownIncome;
        for (const LedgerCategory& c : presetCategories(ownWords().isBusiness, isExpense))
            names.append(c.name.toString());
        std::stable_sort(names.begin(), names.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& name : names)
            if (!name.isEmpty() && text.contains(name)) return name;
        // 理财 answers for 理财收益, 退税 for 退税款: a preset's head word.
        for (const QString& name : names)
            if (name.size() >= 2 && text.trimmed().size() >= 2 && name.startsWith(text.trimmed()))
                return name;
        return std::nullopt;
    }

    // The other kind of ledger's category for a record read from a sentence: what its words or this
    // ledger's category name suggest there, else the bill reader's fallback.
    QString otherKindCategory(const QString& description, const QString& category, bool isExpense) const {
        const bool business = ownWords().isBusiness;
        if (const std::optional<QString> c =
                chooseRecordCategory(description + u' ' + category, {}, !business, isExpense))
            return *c;
        if (!business) return isExpense ? QStringLiteral("商品采购") : QStringLiteral("其他业务收入");
        return isExpense ? QStringLiteral("购物") : QStringLiteral("红包");
    }

    // The categories a question suggests: the most used of the ledger (given to a second planning),
    // then the presets.
    QStringList suggestions(bool isExpense) {
        plan_.suggests = isExpense;
        QStringList names = in_.suggestions;
        for (const LedgerCategory& c : presetCategories(ownWords().isBusiness, isExpense)) {
            if (names.size() >= kSuggestedCount) break;
            if (!names.contains(c.name.toString())) names.append(c.name.toString());
        }
        return names;
    }

    Said notUnderstood() const { return {aiNotUnderstoodText(), true}; }

    // The reply with a line that names the items still waiting and what the first one needs.
    Said reminded(Said said) const {
        if (in_.batch || waiting_.isEmpty()) return said;
        const AiOpenDraft& first = waiting_.first();
        QString needs = QStringLiteral("记到哪个分类？");
        if (first.replaces)
            needs = QStringLiteral("是改「%1」那笔，还是另记一笔？").arg(first.replacesWords);
        else if (first.confirm)
            needs = QStringLiteral("要另记一笔吗？");
        else if (!first.amount && !first.candidates.isEmpty())
            needs =
                first.candidates.size() > 1 ? QStringLiteral("哪个是金额？") : QStringLiteral("是金额吗？");
        else if (!first.amount && first.foreignAmount)
            needs = QStringLiteral("折合人民币是多少钱？");
        else if (!first.amount && !first.unclearAmount.isEmpty())
            needs = QStringLiteral("具体是多少钱？");
        else if (!first.amount)
            needs = aiAskAmountText();
        else if (!first.unclearDay.isEmpty())
            needs = QStringLiteral("是「%1」哪一天？").arg(first.unclearDay);
        else if (first.direction == AiDirection::unknown)
            needs = QStringLiteral("是收入还是支出？");
        if (waiting_.size() > 1) needs.prepend(QStringLiteral("第一笔"));
        if (!said.reply.isEmpty()) said.reply += u'\n';
        said.reply += QStringLiteral("还有%1待确认，%2").arg(aiWaitingList(waiting_), needs);
        return said;
    }

    // True when the draft still needs something answered.
    static bool needsAnswer(const AiOpenDraft& draft) {
        return draft.replaces || draft.confirm || !draft.amount || !draft.unclearDay.isEmpty() ||
               draft.direction == AiDirection::unknown || !draft.category;
    }

    // The question that the draft still needs answered; none when it is complete.
    std::optional<QString> questionFor(const AiOpenDraft& draft) {
        if (draft.replaces && draft.amount) return aiAskReplaceOrNewText(draft.replacesWords, *draft.amount);
        if (draft.confirm) return aiAskNewRecordText(aiSpaced(draft.waitingWords()));
        if (!draft.amount && !draft.candidates.isEmpty()) return aiAskWhichAmountText(draft.candidateWords());
        if (!draft.amount)
            return draft.unclearAmount.isEmpty()
                       ? aiAskAmountText()
                       : aiAskUnclearAmountText(draft.unclearAmount, draft.foreignAmount);
        if (!draft.unclearDay.isEmpty()) return aiAskDayText(draft.amountWords(), draft.unclearDay);
        if (draft.direction == AiDirection::unknown) return aiAskDirectionText(*draft.amount);
        if (!draft.category)
            return aiAskCategoryText(*draft.amount, suggestions(draft.direction == AiDirection::expense));
        return std::nullopt;
    }

    // Asks about the first waiting item and names the others, which are asked about one after
    // another.
    void ask(QStringList& lines) {
        if (waiting_.isEmpty()) return;
        lines.append(questionFor(waiting_.first()).value_or(QString()));
        if (waiting_.size() > 1)
            lines.append(QStringLiteral("还有%1待确认，答完这笔再问。").arg(aiWaitingList(waiting_.mid(1))));
    }

    // Saves a draft that passed faultOf: an empty description takes the category's name. The record
    // as the reply names it.
    AiBookedRecord save(AiOpenDraft draft, int position) {
        if (draft.description.isEmpty()) draft.description = *draft.category;
        const bool isExpense = draft.direction != AiDirection::income;
        AiPlan::Booking booking{draft, position, {}};
        if (in_.batch)
            booking.otherCategory = otherKindCategory(draft.description, *draft.category, isExpense);
        plan_.book.append(booking);
        return {isExpense, *draft.category, *draft.amount, draft.description,
                QDate::fromString(draft.date, Qt::ISODate)};
    }

    // A day no calendar has, or a day still ahead, books nothing at all, answers no question either,
    // and names every amount it leaves.
    std::optional<Said> dayRefusal(const QList<AiBookingDraft>& drafts) const {
        const auto missing = std::find_if(drafts.begin(), drafts.end(),
                                          [](const AiBookingDraft& d) { return !d.missingDay.isEmpty(); });
        if (missing != drafts.end())
            return reminded(
                {QStringLiteral("「%1」这个日期不存在，").arg(missing->missingDay) + notBookedText(drafts)});
        if (std::any_of(drafts.begin(), drafts.end(),
                        [this](const AiBookingDraft& d) { return d.date > in_.today; }))
            return reminded({kFutureText + notBookedText(drafts)});
        return std::nullopt;
    }

    Said reply() {
        if (form_.kind == AiFormKind::empty) return reminded(notUnderstood());
        // Past the reading bound nothing is read: such a message is a pasted page, not a sentence.
        if (form_.kind == AiFormKind::tooLong)
            return reminded({form_.sums > kMaxBookedAtOnce ? kTooManyText : kTooLongText});
        // A cancel of what waits is read against the items that wait.
        if (!waiting_.isEmpty() && form_.kind != AiFormKind::question)
            if (std::optional<Said> cancelled = cancelWaiting()) return *cancelled;
        const bool changes = form_.kind == AiFormKind::correction || form_.kind == AiFormKind::deletion ||
                             form_.kind == AiFormKind::unsure;
        // A batch writes nothing, so it neither deletes nor changes a booked record.
        if (in_.batch && changes) return reminded({kBatchCorrectionText});
        if (form_.kind == AiFormKind::deletion) return reminded(deleteRecord(*form_.deletion));
        // 打车应该是35 with nothing to correct books its words.
        if (form_.kind == AiFormKind::correction)
            if (std::optional<Said> corrected = correct(*form_.correction)) return *corrected;
        if (form_.kind == AiFormKind::unsure) return unsure();

        // Every message is read as a new one first, an answer to a question included.
        const QList<AiBookingDraft>& drafts = form_.drafts;
        const std::optional<AiQuestion>& asked = form_.question;
        const bool fullSentence = std::any_of(drafts.begin(), drafts.end(), [](const AiBookingDraft& d) {
            return d.amount && d.category && d.direction != AiDirection::unknown;
        });
        if (form_.kind == AiFormKind::question) {
            plan_.question = *asked;
            return reminded({});
        }
        if (std::optional<Said> refused = dayRefusal(drafts)) return *refused;
        if (asked && !fullSentence) {
            // A question that names an amount too: the amount is named, not booked.
            plan_.question = *asked;
            return reminded({notBookedText(drafts, QStringLiteral("要记账请说明是什么钱。"), false)});
        }
        if (!waiting_.isEmpty()) return answerAndBook(drafts);
        if (drafts.isEmpty()) return reminded(notUnderstood());
        // Too many records: the message books nothing at all.
        if (drafts.size() > kMaxBookedAtOnce) return reminded({kTooManyText});
        if (!in_.canWrite) return reminded({twoLines(kReadOnlyText, notBookedText(drafts))});
        return bookOrAsk(drafts);
    }

    // A message that points back at a record is never booked beside it: one that names its sum with
    // words (那46是买手机壳) tells what it was, and one that says its words with a new sum (奶茶 16 after
    // 奶茶 18, 奶茶那个16) asks whether it changes that record; any other is booked.
    Said bookOrAsk(const QList<AiBookingDraft>& drafts) {
        if (std::optional<Said> told = tellsWhatItWas(drafts)) return *told;
        if (std::optional<Said> asked = restatement(drafts)) return *asked;
        return book(drafts);
    }

    // 那46是买手机壳 after the ¥46 was booked: the record with that sum takes the words, and the
    // category they name.
    std::optional<Said> tellsWhatItWas(const QList<AiBookingDraft>& drafts) {
        if (drafts.size() != 1 || in_.batch) return std::nullopt;
        const AiBookingDraft& d = drafts.first();
        if (!d.amount || !d.refersBack) return std::nullopt;
        const QString words = aiWithoutEdgeFillers(d.description);
        for (const AiWrittenRecord& r : in_.written) {
            if (r.ledgerId != in_.ledgerId || !sameSum(r.amount, *d.amount)) continue;
            if (!r.canWrite) return Said{kReadOnlyText};
            AiWrittenRecord changed = r;
            // 那46是昨天的: the day it names is the record's.
            if (form_.day && d.unclearDay.isEmpty()) {
                if (form_.day->date > in_.today) return reminded({kFutureText});
                changed.date = aiDayText(form_.day->date);
            }
            if (!words.isEmpty()) changed.description = words;
            if (d.category && (d.direction != AiDirection::income) == r.isExpense)
                changed.category = *d.category;
            if (changed.date == r.date && words.isEmpty()) return reminded({kWhatToChangeText});
            plan_.change = changed;
            return reminded(
                {QStringLiteral("已把%1改成：").arg(whichRecord(r.amount, {})) + recordWords(changed)});
        }
        return std::nullopt;
    }

    // The words of a record booked in this conversation (or of any record the assistant wrote, when a
    // word points back) with a new sum and no word of another spend: the item waits until the caller
    // says whether it changes that record.
    std::optional<Said> restatement(const QList<AiBookingDraft>& drafts) {
        if (drafts.size() != 1 || form_.anotherSpend || in_.batch) return std::nullopt;
        const AiBookingDraft& d = drafts.first();
        if (!d.amount) return std::nullopt;
        const QString core = itemCore(d.description);
        for (const AiWrittenRecord& r : in_.written) {
            if (r.ledgerId != in_.ledgerId || (!r.inConversation && !form_.pointed)) continue;
            if (r.isExpense != (d.direction != AiDirection::income) || sameSum(r.amount, *d.amount)) continue;
            const QString recordCore = itemCore(r.description);
            if (!sameItem(core, recordCore)) continue;
            AiOpenDraft item = AiOpenDraft::of(d);
            if (faultOf(item)) return std::nullopt;
            item.replaces = r.id;
            item.replacesWords = recordCore;
            waiting_.prepend(item);
            QStringList lines;
            ask(lines);
            return Said{lines.join(u'\n')};
        }
        return std::nullopt;
    }

    // The answer to "是把「奶茶」那笔改成 ¥16.00，还是另记一笔？": 改 changes that record, 另记 books the
    // item as one of its own, 不用 drops it; a yes alone is asked again. None for other words.
    std::optional<Said> answerReplace() {
        if (form_.changeOrAnother == 0 && form_.yesOrNo == 0) return std::nullopt;
        if (form_.changeOrAnother == 0 && form_.yesOrNo > 0) {
            waiting_.first().touched = true;
            QStringList lines;
            ask(lines);
            return Said{lines.join(u'\n')};
        }
        // A batch writes nothing, so 改 there changes no record: the item waits for the chat's answer.
        if (in_.batch && form_.changeOrAnother == 1) return reminded({kBatchCorrectionText});
        AiOpenDraft draft = waiting_.takeFirst();
        if (form_.changeOrAnother == 0)
            return reminded({QStringLiteral("好的，这笔%1不记了。").arg(aiSpaced(draft.waitingWords()))});
        if (form_.changeOrAnother == 1) {
            const auto record =
                std::find_if(in_.written.begin(), in_.written.end(),
                             [&](const AiWrittenRecord& r) { return r.id == draft.replaces; });
            if (record == in_.written.end())
                return reminded({QStringLiteral("没有找到「%1」那笔，没有改成 %2。")
                                     .arg(draft.replacesWords, formatYuan(*draft.amount))});
            AiCorrection c;
            c.to = AiAmountMatch{*draft.amount};
            return reminded(correctRecord(*record, c, QStringLiteral("「%1」那笔").arg(draft.replacesWords)));
        }
        draft.replaces = 0;
        draft.replacesWords.clear();
        draft.touched = true;
        if (needsAnswer(draft)) {
            waiting_.prepend(draft);
            QStringList lines;
            ask(lines);
            return Said{lines.join(u'\n')};
        }
        if (!in_.canWrite) {
            waiting_.prepend(draft);
            return reminded({kReadOnlyText});
        }
        const AiBookedRecord booked = save(draft, 0);
        return reminded({aiBookedText(booked)});
    }

    // What an answer says of the figures an item asked about (553 和 12306，哪个是金额？): a figure it
    // says is no money (不是12306, 12306是网站, 84是牌子) goes, and the one left of two is the amount; a
    // figure it names otherwise is. A figure said to be a day (3.12是日期) gives the item its day. The
    // sums it said; none when it says nothing of them.
    std::optional<QList<Money>> answerFigures(AiOpenDraft& draft) const {
        if (draft.amount || draft.candidates.isEmpty()) return std::nullopt;
        const qsizetype asked = draft.candidates.size();
        QList<Money> said;
        for (const AiSaidFigure& f : form_.figures) {
            const auto it =
                std::find_if(draft.candidates.begin(), draft.candidates.end(),
                             [&](const AiAmountCandidate& c) { return sameSum(c.amount, f.amount); });
            if (it == draft.candidates.end()) continue;
            said.append(f.amount);
            const bool other = f.notMoney || (!f.money && !f.namedAs.isEmpty() && !aiNamesMoney(f.namedAs) &&
                                              !categoryIn(f.namedAs, true) && !categoryIn(f.namedAs, false));
            if (!other) {
                draft.amount = it->amount;
                draft.description = it->description;
                draft.candidates.clear();
                break;
            }
            draft.candidates.erase(it);
            // The day is the item's day, and no word of it.
            if (f.day) {
                draft.date = aiDayText(*f.day);
                for (AiAmountCandidate& c : draft.candidates)
                    c.description = aiWithoutEdgeFillers(QString(c.description).remove(f.words).simplified());
            }
        }
        if (said.isEmpty()) return std::nullopt;
        if (!draft.amount && asked > 1 && draft.candidates.size() == 1) {
            draft.amount = draft.candidates.first().amount;
            draft.description = draft.candidates.first().description;
            draft.candidates.clear();
        }
        return said;
    }

    // A cancel while items wait: 算了, 都不要了 drop them all; one that names an item (书那笔不要了,
    // 80那笔不记了) drops that one, one that points (那笔不要了) the item just asked about. None when the
    // text is no cancel, or names an amount of no waiting item (算了，午饭 30 is a booking).
    std::optional<Said> cancelWaiting() {
        if (!form_.cancel) return std::nullopt;
        std::optional<AiCancel> cancel = aiCancelOf(*form_.cancel, waiting_, form_.text);
        if (!cancel) return std::nullopt;
        // 刚才那笔不要了 said as a delete drops the item just asked about, or deletes the record.
        if (cancel->pointed && form_.kind == AiFormKind::deletion) return std::nullopt;
        if (cancel->unknown)
            return reminded(
                {QStringLiteral("待确认的账里没有「%1」，什么都没有取消。").arg(*cancel->unknown)});
        QList<qsizetype> named = cancel->named;
        if (cancel->pointed) named = {0};
        QList<AiOpenDraft> dropped;
        if (named.isEmpty()) {
            dropped = std::exchange(waiting_, {});
        } else {
            for (auto it = named.rbegin(); it != named.rend(); ++it) dropped.prepend(waiting_.takeAt(*it));
        }
        Said said;
        if (dropped.size() == 1) {
            said.reply = QStringLiteral("好的，这笔%1不记了。").arg(aiWaitingList(dropped));
        } else {
            QStringList list;
            for (const AiOpenDraft& draft : dropped) list.append(draft.waitingWords());
            said.reply = QStringLiteral("好的，这 %1 笔都不记了：").arg(dropped.size()) +
                         list.join(QStringLiteral("、")) + QStringLiteral("。");
        }
        return reminded(said);
    }

    // Fills the direction or the category that the draft waits for from the words of an answer:
    // 支出 / 收入, or a category of either direction (理财 answers an income question too). True when
    // it added one.
    bool answerWords(const QString& text, AiOpenDraft& draft) const {
        bool added = false;
        if (draft.direction == AiDirection::unknown) {
            if (text.contains(QStringLiteral("支出")) || text.contains(QStringLiteral("花")) ||
                text.contains(QStringLiteral("付"))) {
                draft.direction = AiDirection::expense;
                added = true;
            } else if (text.contains(QStringLiteral("收入")) || text.contains(QStringLiteral("收到"))) {
                draft.direction = AiDirection::income;
                added = true;
            }
            if (added && !draft.category)
                draft.category = categoryIn(draft.description, draft.direction == AiDirection::expense);
        }
        // 收入 / 支出 alone to a category question: the direction, whose category is asked next.
        const QString bare = text.trimmed();
        if (!added && !draft.category && (bare == u"收入" || bare == u"支出")) {
            draft.direction = bare == u"收入" ? AiDirection::income : AiDirection::expense;
            return true;
        }
        if (!draft.category && draft.direction != AiDirection::unknown) {
            const bool isExpense = draft.direction == AiDirection::expense;
            if (const std::optional<QString> category = categoryIn(text, isExpense)) {
                draft.category = category;
                added = true;
            } else if (const std::optional<QString> other = namedCategory(text, !isExpense)) {
                draft.category = other;
                draft.direction = isExpense ? AiDirection::income : AiDirection::expense;
                added = true;
            }
        }
        return added;
    }

    // The waiting item whose words the text names (尾款那笔记居住: the item 尾款); none when it names
    // none, or several.
    std::optional<qsizetype> namedWaiting() const {
        std::optional<qsizetype> named;
        for (qsizetype i = 0; i < waiting_.size(); ++i) {
            if (!namesWords(form_.text, waiting_.at(i).description)) continue;
            if (named) return std::nullopt;
            named = i;
        }
        return named;
    }

    // A message while items wait. The first waiting item is answered only by what it lacks: an
    // amount by a part of the message with an amount and no category of its own (the one without
    // words of its own when there are several; none when that is not clear), a category or a
    // direction by a message that names no amount. Every other part of the message is an item of its
    // own, booked or asked about (奶茶退款到了 16 never answers which category 修车 300 is).
    Said answerAndBook(const QList<AiBookingDraft>& drafts) {
        if (drafts.size() > kMaxBookedAtOnce) return reminded({kTooManyText});
        if (waiting_.first().replaces)
            if (std::optional<Said> answered = answerReplace()) return *answered;
        const QString& text = form_.text;
        // The item the message answers: one it names by its amount (那500是停车费) or by its words
        // (尾款那笔记居住), else the first.
        qsizetype target = 0;
        qsizetype byAmount = -1;
        for (qsizetype i = 0; i < drafts.size() && byAmount < 0; ++i) {
            const AiBookingDraft& d = drafts.at(i);
            if (!d.amount || !d.refersBack) continue;
            for (qsizetype w = 0; w < waiting_.size(); ++w) {
                if (waiting_.at(w).amount && sameSum(*waiting_.at(w).amount, *d.amount)) {
                    target = w;
                    byAmount = i;
                    break;
                }
            }
        }
        const bool namesAmount = std::any_of(drafts.begin(), drafts.end(),
                                             [](const AiBookingDraft& d) { return d.namesAmount(); });
        if (byAmount < 0 && !namesAmount) {
            target = namedWaiting().value_or(0);
            // A day alone answers the first item that waits for its day.
            if (waiting_.at(target).unclearDay.isEmpty() && form_.day)
                for (qsizetype i = 0; i < waiting_.size(); ++i)
                    if (!waiting_.at(i).unclearDay.isEmpty()) {
                        target = i;
                        break;
                    }
        }
        AiOpenDraft draft = waiting_.at(target);
        QList<AiBookingDraft> own = drafts;
        bool added = false;
        if (byAmount < 0) {
            if (const std::optional<QList<Money>> said = answerFigures(draft)) {
                // The figures it said of the item are no items of their own.
                own.removeIf([&](const AiBookingDraft& d) {
                    return d.amount && std::any_of(said->begin(), said->end(),
                                                   [&](Money m) { return sameSum(m, *d.amount); });
                });
                added = true;
            }
        }
        if (added) {
        } else if (byAmount >= 0) {
            // Its words answer it, or the day they name; it is never an item of its own.
            const AiBookingDraft read = own.takeAt(byAmount);
            const QString words = aiWithoutEdgeFillers(read.description);
            added = answerWords(words, draft);
            // 那35是今天的: the day the answer names, today too.
            if (!draft.unclearDay.isEmpty() && form_.day && read.unclearDay.isEmpty()) {
                if (read.date > in_.today) return reminded({kFutureText});
                draft.unclearDay.clear();
                draft.date = aiDayText(read.date);
                added = true;
            }
            // 那46是买手机壳 with no category in its words: they are the item's words now, and its
            // category is asked again.
            if (!added && !words.isEmpty()) {
                draft.description = words;
                added = true;
            }
            if (!added) return reminded(notUnderstood());
            draft.confirm = false;
            if (draft.description.isEmpty()) draft.description = aiWithoutEdgeFillers(read.description);
        } else if (!draft.amount && namesAmount) {
            QList<qsizetype> bare;
            QList<qsizetype> wordless;
            for (qsizetype i = 0; i < drafts.size(); ++i) {
                const AiBookingDraft& d = drafts.at(i);
                if ((!d.amount && d.unclearAmount.isEmpty()) || d.category) continue;
                bare.append(i);
                if (d.description.isEmpty()) wordless.append(i);
            }
            qsizetype pick = bare.size() == 1 ? bare.first() : wordless.size() == 1 ? wordless.first() : -1;
            // 打车是23, 打车那个23 while 打车 waits for its sum: the part that says the item's own words.
            const QString core = itemCore(draft.description);
            for (qsizetype i = 0; i < drafts.size(); ++i) {
                const AiBookingDraft& d = drafts.at(i);
                if ((d.amount || !d.unclearAmount.isEmpty()) && sameItem(itemCore(d.description), core)) {
                    pick = i;
                    break;
                }
            }
            if (pick >= 0) {
                const AiBookingDraft& read = drafts.at(pick);
                if (!draft.category && read.category && read.direction == draft.direction)
                    draft.category = read.category;
                draft.amount = read.amount;
                draft.unclearAmount = read.unclearAmount;
                draft.foreignAmount = read.foreignAmount;
                // One of the figures asked about: the words it was read with.
                for (const AiAmountCandidate& c : draft.candidates)
                    if (read.amount && sameSum(c.amount, *read.amount)) draft.description = c.description;
                draft.candidates.clear();
                own.removeAt(pick);
                added = true;
            }
        } else if (!namesAmount) {
            const int yes = form_.yesOrNo;
            if (yes != 0 && (draft.confirm || (!draft.amount && draft.candidates.size() == 1))) {
                // 是 / 不是 to 要另记一笔吗？ or to 84 是金额吗？
                if (draft.confirm && yes < 0) {
                    waiting_.removeAt(target);
                    return reminded(
                        {QStringLiteral("好的，这笔%1不记了。").arg(aiSpaced(draft.waitingWords()))});
                }
                if (draft.confirm) {
                    draft.confirm = false;
                } else if (yes > 0) {
                    draft.amount = draft.candidates.first().amount;
                    draft.description = draft.candidates.first().description;
                    draft.candidates.clear();
                } else {
                    draft.candidates.clear();
                }
                added = true;
                own.clear();
            } else {
                // A day answers an item that waits for its day (上周五, 15号).
                if (!draft.unclearDay.isEmpty() && form_.day) {
                    if (form_.day->date > in_.today) return reminded({kFutureText});
                    draft.unclearDay.clear();
                    draft.date = aiDayText(form_.day->date);
                    added = true;
                }
                added = answerWords(text, draft) || added;
                // A category for an item that waits for its figure or to be told it is a record: the
                // category it answers, whatever the item had; never the figure.
                if (!added && (draft.confirm || (!draft.amount && !draft.candidates.isEmpty()))) {
                    if (const std::optional<QString> category =
                            categoryIn(text, draft.direction != AiDirection::income)) {
                        draft.category = category;
                        added = true;
                    }
                }
                // The words answered: they are no item of their own, and the item is a record.
                if (added) {
                    draft.confirm = false;
                    own.clear();
                }
            }
        }
        if (!added) {
            if (drafts.isEmpty()) return reminded(notUnderstood());
            if (!in_.canWrite) return reminded({twoLines(kReadOnlyText, notBookedText(drafts))});
            return bookOrAsk(drafts);
        }
        // "昨天的，25": the day and time an answer names are the record's.
        if (form_.day && own.isEmpty() && draft.unclearDay.isEmpty()) draft.date = aiDayText(form_.day->date);
        if (form_.time && own.isEmpty()) draft.time = form_.time->time.toString(QStringLiteral("HH:mm"));
        draft.touched = true;
        waiting_.removeAt(target);
        if (!in_.canWrite) {
            waiting_.prepend(draft);
            const QList<AiOpenDraft> dropped = std::exchange(waiting_, {});
            QString reply =
                kReadOnlyText + QStringLiteral("\n待确认的%1不记了。").arg(aiWaitingList(dropped));
            return {twoLines(reply, notBookedText(own))};
        }
        QStringList lines;
        if (const std::optional<QString> fault = faultOf(draft)) {
            lines.append(refusalText(draft, *fault));
        } else if (needsAnswer(draft)) {
            waiting_.prepend(draft);
        } else {
            const AiBookedRecord booked = save(draft, 0);
            if (!in_.batch) lines.append(aiBookedText(booked));
        }
        return book(own, lines, true);
    }

    // Books the complete drafts of a message, answers those the record checks refuse and asks about
    // the others; the reply names every amount read, and the items that waited before. `lines` may
    // hold an answered item already (`answered`): the reply then asks about the next waiting item.
    Said book(const QList<AiBookingDraft>& drafts, QStringList lines = {}, bool answered = false) {
        QList<AiBookedRecord> booked;
        QStringList refused;
        QList<AiOpenDraft> unclear;
        for (qsizetype i = 0; i < drafts.size(); ++i) {
            AiOpenDraft draft = AiOpenDraft::of(drafts.at(i));
            if (const std::optional<QString> fault = faultOf(draft))
                refused.append(refusalText(draft, *fault));
            else if (needsAnswer(draft))
                unclear.append(draft);
            else
                booked.append(save(draft, int(i + 1)));
        }
        if (!in_.batch) {
            for (const AiBookedRecord& record : booked) lines.append(aiBookedText(record));
            plan_.table = booked.size() > 1;
        }
        lines += refused;
        // The message's own questions come first; the items that waited stay behind them.
        const bool asks = !unclear.isEmpty() || answered;
        waiting_ = unclear + waiting_;
        if (!asks) return reminded({lines.join(u'\n')});
        ask(lines);
        return {lines.join(u'\n')};
    }

    // Deletes the record a delete names by its sum or its words, else the newest one the assistant
    // wrote for the caller within a day. Words not marked as a record's (删掉视频会员) delete only a
    // record they name whole; otherwise the reply asks which and deletes nothing.
    Said deleteRecord(const AiDeletion& d) {
        const QList<AiWrittenRecord>& records = in_.written;
        // 刚才那笔删了 right after a question: the item asked about, which was never booked (撤销
        // alone undoes the last record).
        if (!d.from && d.named.isEmpty() && !waiting_.isEmpty() &&
            ((d.pointed && waiting_.first().later == 0) || records.isEmpty())) {
            const AiOpenDraft dropped = waiting_.takeFirst();
            return {QStringLiteral("好的，这笔%1不记了。").arg(aiSpaced(dropped.waitingWords()))};
        }
        std::optional<qsizetype> found;
        for (qsizetype i = 0; i < records.size() && !found; ++i) {
            const AiWrittenRecord& r = records.at(i);
            if (d.from)
                found = sameSum(r.amount, *d.from) ? std::optional(i) : std::nullopt;
            else if (d.named.isEmpty())
                found = i;
            else if (d.marked ? namesRecord(d.named, r.description, r.category)
                              : d.named == r.description.trimmed() || d.named == r.category)
                found = i;
        }
        if (!found) {
            if (d.from)
                return {QStringLiteral("没有找到%1那笔，什么都没有删。").arg(aiSpaced(formatYuan(*d.from)))};
            if (d.named.isEmpty()) return {QStringLiteral("最近没有可以撤销的记账。")};
            return {
                QStringLiteral(
                    "没有找到「%1」那笔，什么都没有删。要删哪一笔？比如「删掉刚才那笔」「删掉午饭那笔」。")
                    .arg(d.named)};
        }
        const AiWrittenRecord& record = records.at(*found);
        if (!record.canWrite) return {kReadOnlyText};
        plan_.remove = record;
        return {QStringLiteral("已删除%1：").arg(whichRecord(d.from, d.named)) + recordWords(record)};
    }

    // Words of a change or a delete beside other words: nothing is changed or deleted; the items the
    // other words name wait until the caller says each is a record of its own.
    Said unsure() {
        const bool deletes = aiIsDeletionWords(form_.changeWords);
        const QString head =
            deletes ? QStringLiteral("这次什么都没有删。") : QStringLiteral("这次什么都没有改。");
        QList<AiOpenDraft> items;
        for (const AiBookingDraft& draft : form_.drafts) {
            if (!draft.namesAmount()) continue;
            items.append(AiOpenDraft::of(draft));
            items.back().confirm = true;
        }
        const QString how = deletes ? QStringLiteral("要删记录，请单独说，比如「删掉刚才那笔」。")
                                    : QStringLiteral("要改记录，请单独说，比如「刚才那笔改成40」。");
        if (items.isEmpty())
            return reminded(
                {head + (deletes ? QStringLiteral("要删哪一笔？比如「删掉刚才那笔」「删掉午饭那笔」。")
                                 : kWhatToChangeText)});
        if (std::optional<Said> refused = dayRefusal(form_.drafts)) return *refused;
        if (!in_.canWrite) return reminded({twoLines(kReadOnlyText, notBookedText(form_.drafts))});
        if (items.size() > kMaxBookedAtOnce) return reminded({kTooManyText});
        waiting_ = items + waiting_;
        QStringList lines{head + how};
        ask(lines);
        return {lines.join(u'\n')};
    }

    // Changes the record or the waiting item that a correction names by its sum or its words, else
    // the last one: the item asked about in the reply before, or the newest record written. The
    // reply says which and what it is now. None when the correction only said 应该是 and names nothing
    // there is (打车应该是35 is then a booking).
    std::optional<Said> correct(const AiCorrection& c) {
        const QList<AiWrittenRecord>& records = in_.written;
        std::optional<qsizetype> item;
        std::optional<qsizetype> record;
        if (c.from) {
            for (qsizetype i = 0; i < waiting_.size() && !item; ++i)
                if (waiting_.at(i).amount && sameSum(*waiting_.at(i).amount, *c.from)) item = i;
            for (qsizetype i = 0; i < records.size() && !item && !record; ++i)
                if (sameSum(records.at(i).amount, *c.from)) record = i;
        } else if (!c.named.isEmpty()) {
            for (qsizetype i = 0; i < waiting_.size() && !item; ++i)
                if (namesRecord(c.named, waiting_.at(i).description,
                                waiting_.at(i).category.value_or(QString())))
                    item = i;
            for (qsizetype i = 0; i < records.size() && !item && !record; ++i)
                if (namesRecord(c.named, records.at(i).description, records.at(i).category)) record = i;
        } else if (!waiting_.isEmpty() && (waiting_.first().later == 0 || records.isEmpty())) {
            item = 0;
        } else if (!records.isEmpty()) {
            record = 0;
        }
        if (!item && !record) {
            if (c.hedged) return std::nullopt;
            // What it would have set is named: nothing the message says goes unmentioned.
            const QString unchanged = c.to && c.to->kind == AiAmountKind::sure
                                          ? QStringLiteral("没有改成 %1。").arg(formatYuan(c.to->amount))
                                      : c.to ? QStringLiteral("没有改成「%1」。").arg(c.toWords)
                                      : !c.category.isEmpty()
                                          ? QStringLiteral("没有改成「%1」。").arg(c.category)
                                          : QStringLiteral("什么都没有改。");
            if (c.from)
                return reminded(
                    {QStringLiteral("没有找到%1那笔，").arg(aiSpaced(formatYuan(*c.from))) + unchanged});
            if (!c.named.isEmpty())
                return reminded({QStringLiteral("没有找到「%1」那笔，").arg(c.named) + unchanged});
            return reminded({c.to || !c.category.isEmpty()
                                 ? QStringLiteral("最近没有可以修改的记账，") + unchanged
                                 : QStringLiteral("最近没有可以修改的记账。")});
        }
        if (item) return correctWaiting(*item, c);
        return reminded(correctRecord(records.at(*record), c, whichRecord(c.from, c.named)));
    }

    Said correctRecord(AiWrittenRecord record, const AiCorrection& c, const QString& which) {
        if (in_.batch) return {kBatchCorrectionText};
        if (!record.canWrite) return {kReadOnlyText};
        if (const std::optional<QString> fault = correctionFault(c)) return {*fault};
        if (c.to) {
            // 改成-5 asks for a sum below zero, which no record holds.
            AiOpenDraft draft;
            draft.amount = changedSum(c, record.amount);
            draft.category = record.category;
            draft.date = record.date;
            draft.time = record.time;
            if (const std::optional<QString> fault = faultOf(draft))
                return {QStringLiteral("没有改：%1。").arg(*fault)};
            record.amount = *draft.amount;
        } else {
            const std::optional<QString> category = categoryIn(c.category, record.isExpense, record.ledgerId);
            if (!category) return {kWhatToChangeText};
            record.category = *category;
        }
        plan_.change = record;
        return {QStringLiteral("已把%1%2改成：").arg(which, byWords(c)) + recordWords(record)};
    }

    // A correction of an item that waits: its sum or its category changes, and it is booked when
    // nothing else is missing, else asked about again.
    Said correctWaiting(qsizetype index, const AiCorrection& c) {
        if (const std::optional<QString> fault = correctionFault(c)) return reminded({*fault});
        AiOpenDraft draft = waiting_.at(index);
        const QString before = draft.waitingWords();
        if (c.to) {
            if (c.relative != 0 && !draft.amount)
                return reminded({QStringLiteral("没有改：这笔还没有金额。")});
            draft.amount = changedSum(c, draft.amount.value_or(Money()));
            draft.unclearAmount.clear();
            draft.foreignAmount = false;
            draft.candidates.clear();
        } else {
            const bool isExpense = draft.direction != AiDirection::income;
            std::optional<QString> category = categoryIn(c.category, isExpense);
            if (!category) {
                category = namedCategory(c.category, !isExpense);
                if (category) draft.direction = isExpense ? AiDirection::income : AiDirection::expense;
            }
            // 66的那笔是买书: words of no category tell what the item is; its category is asked.
            if (!category && !draft.category && !c.category.isEmpty())
                draft.description = c.category;
            else if (!category)
                return reminded({kWhatToChangeText});
            else
                draft.category = category;
        }
        // What the record checks refuse changes nothing: the item waits as it was.
        if (const std::optional<QString> fault = faultOf(draft))
            return reminded({QStringLiteral("没有改：%1。").arg(*fault)});
        draft.touched = true;
        waiting_.removeAt(index);
        QStringList lines{QStringLiteral("好的，待确认的%1%2改成%3。")
                              .arg(aiSpaced(before), byWords(c), aiSpaced(draft.waitingWords()))};
        if (needsAnswer(draft)) {
            waiting_.prepend(draft);
            ask(lines);
            return {lines.join(u'\n')};
        }
        if (!in_.canWrite) {
            waiting_.prepend(draft);
            return reminded({twoLines(kReadOnlyText, lines.join(u'\n'))});
        }
        const AiBookedRecord booked = save(draft, 0);
        if (!in_.batch) lines.append(aiBookedText(booked));
        return reminded({lines.join(u'\n')});
    }

    const AiMessageForm& form_;
    const AiTurnInput& in_;
    QList<AiOpenDraft> waiting_;
    AiPlan plan_;
};

}  // namespace

AiPlan aiPlanTurn(const AiMessageForm& form, const AiTurnInput& input) {
    return Planner(form, input).run();
}
