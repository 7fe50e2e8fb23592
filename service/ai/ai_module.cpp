// The bookkeeping assistant: a chat that books records from Chinese sentences, corrects the last one
// it wrote, asks for what a sentence left out and answers questions from the caller's records.
// Records are written only through the record module's functions.

#include "base/clock.h"
#include "base/ledger_categories.h"
#include "base/recognition/bill_reader.h"
#include "base/record_category_choice.h"
#include "base/result_codes.h"
#include "service/ai/ai_amounts.h"
#include "service/ai/ai_answer.h"
#include "service/ai/ai_booking.h"
#include "service/ai/ai_correction.h"
#include "service/ai/ai_days.h"
#include "service/ai/ai_form.h"
#include "service/ai/ai_question.h"
#include "service/ai/ai_reply.h"
#include "service/ai/ai_store.h"
#include "service/ai/ai_waiting.h"
#include "service/ledger/ledger_api.h"
#include "service/record/record_api.h"
#include "service/server/database.h"
#include "service/server/modules.h"
#include "service/server/route_table.h"
#include "service/server/routes.h"
#include "service/server/schema.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/thread_handover.h"
#include "service/server/validate.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

namespace {

QList<QStringList> aiSchema() {
    return {
        // 1: every reply, stored before it is sent, until the client acknowledges it.
        {
            QStringLiteral(R"(CREATE TABLE ai_pending_messages (
                id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                content TEXT NOT NULL,
                blocks TEXT NOT NULL DEFAULT '[]',
                is_ai INTEGER NOT NULL DEFAULT 0,
                request_key TEXT,
                ledger_id INTEGER,
                written_records TEXT NOT NULL DEFAULT '[]',
                created_at TEXT NOT NULL,
                acked_at TEXT))"),
            QStringLiteral(
                "CREATE INDEX ai_pending_messages_user ON ai_pending_messages(user_id, acked_at, id)"),
            QStringLiteral(
                "CREATE INDEX ai_pending_messages_key ON ai_pending_messages(user_id, request_key)"),
        },
        // 2: the half-read record that waits for the caller's next message.
        {
            QStringLiteral(R"(CREATE TABLE ai_open_questions (
                user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
                ledger_id INTEGER NOT NULL,
                draft TEXT NOT NULL,
                created_at TEXT NOT NULL))"),
        },
        // 3: the items that wait are kept per ledger, so a message in another ledger leaves them be.
        {
            QStringLiteral(R"(CREATE TABLE ai_open_questions_by_ledger (
                user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
                ledger_id INTEGER NOT NULL REFERENCES ledgers(id) ON DELETE CASCADE,
                draft TEXT NOT NULL,
                created_at TEXT NOT NULL,
                PRIMARY KEY (user_id, ledger_id)))"),
            QStringLiteral("INSERT INTO ai_open_questions_by_ledger (user_id, ledger_id, draft, created_at) "
                           "SELECT user_id, ledger_id, draft, created_at FROM ai_open_questions "
                           "WHERE ledger_id IN (SELECT id FROM ledgers)"),
            QStringLiteral("DROP TABLE ai_open_questions"),
            QStringLiteral("ALTER TABLE ai_open_questions_by_ledger RENAME TO ai_open_questions"),
        },
    };
}

constexpr int kMaxMessages = 101;
constexpr qint64 kMaxChatBodyBytes = 4 * 1024 * 1024;
constexpr int kMaxUnacknowledged = 200;
constexpr qint64 kRepeatWindowSecs = 24 * 3600;
// An item waits for its answer a day, or ten later messages in its ledger, at most.
constexpr qint64 kWaitingSecs = 24 * 3600;
constexpr int kWaitingMessages = 10;
constexpr qint64 kAcknowledgedKeepDays = 7;
constexpr int kSuggestedCategories = 5;
constexpr int kMaxBatchItems = 50;
// The most records one message books: a reply's table holds no more rows.
constexpr qsizetype kMaxBookedAtOnce = 200;

const QString kFutureText = QStringLiteral("暂不支持记录未来日期的账单，请在发生当天或之后再记。");
const QString kTooManyText = QStringLiteral(
    "这条消息太长了，一次记不了这么多笔（最多 200 笔），请拆成几条分开发送。这次什么都没有记。");
const QString kTooLongText =
    QStringLiteral("这条消息太长了（超过 8000 字），请只发要记的账或要问的事。这次什么都没有记。");

const QString kBatchCorrectionText =
    QStringLiteral("批量发送不会修改或删除已记的账，请在对话中直接说要改哪一笔。");

// A write to a ledger shared read-only is told the ledger's own words.
using ledger_access::kReadOnlyText;

// Held replies under --test-ai-hold: each waits for one release; a release that comes first is kept
// for the next reply, so a test never races the reply it frees.
class ReplyGate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        ++held_;
        // A forgotten release must not keep a worker forever.
        changed_.wait_for(lock, std::chrono::seconds(60), [this] { return permits_ > 0; });
        if (permits_ > 0) --permits_;
        --held_;
    }
    int release(int count) {
        std::lock_guard lock(mutex_);
        permits_ += count;
        changed_.notify_all();
        return held_;
    }
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    int permits_ = 0;
};

// The readers' patterns (PCRE2) take more stack than an HTTP worker's 100 KiB leave, a sanitizer
// build several times more: they run on threads of their own with a stack of 8 MiB while the
// request waits (a read takes milliseconds; its length is bounded).
QThreadPool& readerPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setStackSize(8 * 1024 * 1024);
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

template <typename Read>
auto onReaderStack(Read read) -> decltype(read()) {
    std::packaged_task<decltype(read())()> task(std::move(read));
    std::future<decltype(read())> result = task.get_future();
    // The pool hands the task to its thread in a way a ThreadSanitizer build cannot see (the
    // answer comes back through the future, which it sees).
    handOver(&task);
    readerPool().start([&task] {
        takeOver(&task);
        task();
    });
    return result.get();
}

QString secondsAgo(qint64 seconds) {
    return timeText(Clock::instance().now().addSecs(-seconds));
}

// The ledger the assistant works in: "ledger_id" when given, else an own ledger by name ("" and
// "全部" are 私人), else a ledger shared with the caller under that name; 3507 for none.
ledger_access::Access chatLedger(Database& db, qint64 userId, QString name, std::optional<qint64> ledgerId) {
    std::optional<ledger_access::Access> access;
    if (ledgerId && *ledgerId > 0) {
        access = ledger_access::ofLedger(db, userId, *ledgerId);
    } else {
        name = name.trimmed();
        if (name.isEmpty() || name == ledgers::kAll) name = ledgers::kPersonal;
        std::optional<qint64> id = ledgers::ownIdByName(db, userId, name);
        if (!id) id = ledgers::sharedIdByName(db, userId, name);
        if (id) access = ledger_access::ofLedger(db, userId, *id);
    }
    if (!access) refuse(codes::kLedgerNotFound);
    return *access;
}

// What a reply is made of before it is stored.
struct Outcome {
    QString reply;
    Json blocks = Json::array();
    Json written = Json::array();
    // A batch reading: the records the text names, not booked.
    Json records = Json::array();
    bool unreadable = false;
};

// Two lines of a reply; the first alone when the second is empty.
QString joined(const QString& first, const QString& second) {
    return second.isEmpty() ? first : first + u'\n' + second;
}

// One conversation turn of one caller in one ledger.
class Turn {
public:
    // A batch turn books nothing: the records come back for the caller to confirm and save.
    struct BatchReading {};

    Turn(ServiceContext& ctx, const ledger_access::Access& ledger, qint64 replyId, QString source)
        : ctx_(ctx), db_(ctx.db), ledger_(ledger), replyId_(replyId), source_(std::move(source)) {
        today_ = Clock::instance().now().date();
        isBusiness_ = ledgers::isBusinessLedger(db_, ledger_.ledgerId);
        for (const auto& [name, isExpense] : ctx.hooks.ledgerCategories(db_, ledger_.ledgerId))
            (isExpense ? ownExpense_ : ownIncome_).append(name);
    }
    Turn(ServiceContext& ctx, const ledger_access::Access& ledger, BatchReading) : Turn(ctx, ledger, 0, {}) {
        batch_ = true;
    }

    // The records of a bill page's lines in this ledger; none when no amount is on it.
    Json billRecords(const QStringList& lines) const {
        Json records = Json::array();
        const auto bills = onReaderStack([&] { return readBills(lines, today_); });
        for (const BillItem& bill : bills) {
            const QString own = isBusiness_ ? bill.categoryBusiness : bill.categoryPrivate;
            records.push_back(recordEntry(categoryIn(bill.description, bill.isExpense).value_or(own),
                                          Money::fromCents(bill.cents), bill.isExpense, bill.description,
                                          bill.recordDate, bill.recordTime, bill.categoryPrivate,
                                          bill.categoryBusiness));
        }
        return records;
    }

    // The reply to one message. Items that wait for an answer stay waiting until a message answers
    // or cancels them, and every reply names them while they wait; one that waited past its bound
    // is dropped with a line that names it.
    Outcome answer(const QString& message) {
        loadWaiting();
        Outcome outcome = reply(message.trimmed());
        if (!expired_.isEmpty()) {
            if (!outcome.reply.isEmpty()) outcome.reply += u'\n';
            outcome.reply +=
                QStringLiteral("之前待确认的%1等待太久，已不记了。").arg(aiWaitingList(expired_));
        }
        keepWaiting();
        return outcome;
    }

private:
    Outcome reply(const QString& text) {
        if (text.isEmpty()) return reminded(notUnderstood());
        // Past this length nothing is read: such a message is a pasted page, not a sentence.
        if (text.size() > kAiMaxReadChars) {
            const qsizetype amounts = onReaderStack([&] { return aiFindAmounts(text).size(); });
            return reminded({amounts > kMaxBookedAtOnce ? kTooManyText : kTooLongText});
        }
        // The message is read whole, as one of the assistant's forms; a cancel of what waits is read
        // against the items that wait.
        const AiBookingContext context{today_, isBusiness_, ownExpense_, ownIncome_};
        AiMessageForm form = onReaderStack([&] { return aiReadMessageForm(text, context); });
        if (!waiting_.isEmpty() && form.kind != AiFormKind::question) {
            if (std::optional<Outcome> cancelled = cancelWaiting(text)) return *cancelled;
        }
        if (form.kind == AiFormKind::empty) return reminded(notUnderstood());
        const bool changes = form.kind == AiFormKind::correction || form.kind == AiFormKind::deletion ||
                             form.kind == AiFormKind::unsure;
        // A batch writes nothing, so it neither deletes nor changes a booked record.
        if (batch_ && changes) return reminded({kBatchCorrectionText});
        if (form.kind == AiFormKind::deletion) return reminded(deleteRecord(*form.deletion));
        if (form.kind == AiFormKind::correction) {
            if (std::optional<Outcome> corrected = correct(*form.correction)) return *corrected;
            // 打车应该是35 with nothing to correct: a booking.
            form.drafts = onReaderStack([&] { return aiReadBookings(text, context); });
        }
        if (form.kind == AiFormKind::unsure) return unsure(form);

        // Every message is read as a new one first, an answer to a question included.
        const QList<AiBookingDraft>& drafts = form.drafts;
        const std::optional<AiQuestion>& asked = form.question;
        const bool fullSentence = std::any_of(drafts.begin(), drafts.end(), [](const AiBookingDraft& d) {
            return d.amount && d.category && d.direction != AiDirection::unknown;
        });
        if (form.kind == AiFormKind::question) return reminded(answerQuestion(*asked));
        if (std::optional<Outcome> refused = dayRefusal(drafts)) return *refused;
        if (asked && !fullSentence) {
            // A question that names an amount too: the amount is named, not booked.
            Outcome outcome = answerQuestion(*asked);
            outcome.reply =
                joined(outcome.reply, notBookedText(drafts, QStringLiteral("要记账请说明是什么钱。"), false));
            return reminded(outcome);
        }
        if (!waiting_.isEmpty()) return answerAndBook(text, drafts);
        if (drafts.isEmpty()) return reminded(notUnderstood());
        // Too many records: the message books nothing at all.
        if (drafts.size() > kMaxBookedAtOnce) return reminded({kTooManyText});
        if (!ledger_.canWrite) return reminded({joined(kReadOnlyText, notBookedText(drafts))});
        return book(drafts);
    }

    // A day no calendar has, or a day still ahead, books nothing at all, answers no question either,
    // and names every amount it leaves.
    std::optional<Outcome> dayRefusal(const QList<AiBookingDraft>& drafts) {
        const auto missing = std::find_if(drafts.begin(), drafts.end(),
                                          [](const AiBookingDraft& d) { return !d.missingDay.isEmpty(); });
        if (missing != drafts.end())
            return reminded(
                {QStringLiteral("「%1」这个日期不存在，").arg(missing->missingDay) + notBookedText(drafts)});
        if (std::any_of(drafts.begin(), drafts.end(),
                        [this](const AiBookingDraft& d) { return d.date > today_; }))
            return reminded({kFutureText + notBookedText(drafts)});
        return std::nullopt;
    }

    // "这次没有记：¥30.00（午饭）、「十几块」（打车）。", naming every item of the message; `then`
    // follows.
    // A question's words are no item's: `withWords` false names the amounts alone.
    static QString notBookedText(const QList<AiBookingDraft>& drafts, const QString& then = {},
                                 bool withWords = true) {
        QList<AiOpenDraft> items;
        for (const AiBookingDraft& draft : drafts) {
            if (!draft.namesAmount()) continue;
            items.append(AiOpenDraft::of(draft));
            if (!withWords) items.back().description.clear();
        }
        if (items.isEmpty()) return QString();
        return QStringLiteral("这次没有记：") + aiWaitingList(items).trimmed() + QStringLiteral("。") + then;
    }

    // A cancel while items wait: 算了, 都不要了 drop them all; one that names an item (书那笔不要了,
    // 80那笔不记了) drops that one. None when the text is no cancel, or names an amount of no waiting
    // item (算了，午饭 30 is a booking).
    std::optional<Outcome> cancelWaiting(const QString& text) {
        const std::optional<AiCancel> cancel = onReaderStack([&] {
            return aiReadCancel(text, waiting_, [this](const QString& words) {
                return categoryIn(words, true) || categoryIn(words, false);
            });
        });
        if (!cancel) return std::nullopt;
        if (cancel->unknown)
            return reminded(
                {QStringLiteral("待确认的账里没有「%1」，什么都没有取消。").arg(*cancel->unknown)});
        const QList<qsizetype>& named = cancel->named;
        QList<AiOpenDraft> dropped;
        if (named.isEmpty()) {
            dropped = std::exchange(waiting_, {});
        } else {
            for (auto it = named.rbegin(); it != named.rend(); ++it) dropped.prepend(waiting_.takeAt(*it));
        }
        Outcome outcome;
        if (dropped.size() == 1) {
            outcome.reply = QStringLiteral("好的，这笔%1不记了。").arg(aiWaitingList(dropped));
        } else {
            QStringList list;
            for (const AiOpenDraft& draft : dropped) list.append(draft.waitingWords());
            outcome.reply = QStringLiteral("好的，这 %1 笔都不记了：").arg(dropped.size()) +
                            list.join(QStringLiteral("、")) + QStringLiteral("。");
        }
        return reminded(outcome);
    }

    Outcome notUnderstood() const {
        Outcome outcome{aiNotUnderstoodText()};
        outcome.unreadable = true;
        return outcome;
    }

    // The items of this ledger that wait for answers, the one asked about first; those past their
    // bound apart (a batch leaves that to the chat, whose replies say so).
    void loadWaiting() {
        // A batch's one turn reads each of its items in order.
        waiting_.clear();
        expired_.clear();
        stored_ = false;
        const std::optional<ai_store::OpenQuestions> open =
            ai_store::openQuestions(db_, ledger_.userId, ledger_.ledgerId);
        if (!open) return;
        stored_ = true;
        const QString storedAt = open->storedAt;
        const std::optional<Json> stored = json::parse(open->draft);
        if (!stored) return;
        QList<AiOpenDraft> drafts;
        if (stored->is_object()) drafts.append(AiOpenDraft::fromJson(*stored, storedAt));
        if (stored->is_array())
            for (const Json& draft : *stored)
                if (draft.is_object()) drafts.append(AiOpenDraft::fromJson(draft, storedAt));
        const QString oldest = secondsAgo(kWaitingSecs);
        for (const AiOpenDraft& draft : drafts) {
            const bool expired = draft.since < oldest || draft.later >= kWaitingMessages;
            (expired && !batch_ ? expired_ : waiting_).append(draft);
        }
    }
    // Keeps what still waits: an item this message asked or answered starts its wait again, the
    // others count one more message (a batch reading counts none).
    void keepWaiting() {
        if (waiting_.isEmpty()) {
            if (stored_) dropOpen();
            return;
        }
        const QString now = nowText();
        for (AiOpenDraft& draft : waiting_) {
            if (draft.touched) {
                draft.since = now;
                draft.later = 0;
            } else if (!batch_) {
                ++draft.later;
            }
        }
        storeOpen(waiting_);
    }
    void storeOpen(const QList<AiOpenDraft>& drafts) {
        Json list = Json::array();
        for (const AiOpenDraft& draft : drafts) list.push_back(draft.toJson());
        ai_store::storeOpenQuestions(db_, ledger_.userId, ledger_.ledgerId, json::dump(list), nowText());
    }
    void dropOpen() { ai_store::dropOpenQuestions(db_, ledger_.userId, ledger_.ledgerId); }

    // The reply with a line that names the items still waiting and what the first one needs.
    Outcome reminded(Outcome outcome) const {
        if (batch_ || waiting_.isEmpty()) return outcome;
        const AiOpenDraft& first = waiting_.first();
        QString needs = QStringLiteral("记到哪个分类？");
        if (first.confirm)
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
        if (!outcome.reply.isEmpty()) outcome.reply += u'\n';
        outcome.reply += QStringLiteral("还有%1待确认，%2").arg(aiWaitingList(waiting_), needs);
        return outcome;
    }

    const QStringList& ownNames(bool isExpense) const { return isExpense ? ownExpense_ : ownIncome_; }

    // A category named in the text: an own name or a preset of that direction, then the keyword and
    // merchant tables.
    std::optional<QString> categoryIn(const QString& text, bool isExpense) const {
        return chooseRecordCategory(text, ownNames(isExpense), isBusiness_, isExpense);
    }

    QStringList suggestions(bool isExpense) const {
        QStringList names =
            records::mostUsedCategories(db_, ledger_.ledgerId, isExpense, kSuggestedCategories);
        for (const LedgerCategory& c : presetCategories(isBusiness_, isExpense)) {
            if (names.size() >= kSuggestedCategories) break;
            if (!names.contains(c.name.toString())) names.append(c.name.toString());
        }
        return names;
    }

    // The question that the draft still needs answered; none when it is complete.
    std::optional<QString> questionFor(const AiOpenDraft& draft) {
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

    // What keeps the draft from being saved, in the record routes' words; none when it may be
    // saved. The record routes' bounds hold for the amount as read; then it becomes whole cents
    // (half away from zero), as the service keeps money, and must still be above zero. A draft
    // that still waits for its category is checked on what it has.
    static std::optional<QString> faultOf(AiOpenDraft& draft) {
        const QString category = draft.category.value_or(QStringLiteral("?"));
        if (draft.amount) {
            if (std::optional<QString> fault =
                    records::valuesFault(category, *draft.amount, draft.date, draft.time))
                return fault;
            if (draft.amount->abs().micros() < Money::kMaxMicros / 2)
                draft.amount = draft.amount->roundedToCents();
        }
        return records::valuesFault(category, draft.amount.value_or(Money::fromCents(1)), draft.date,
                                    draft.time);
    }
    static QString refusalText(const AiOpenDraft& draft, const QString& fault) {
        return QStringLiteral("这笔%1没有记：%2。").arg(aiSpaced(draft.amountWords()), fault);
    }

    // A message while items wait. The first waiting item is answered only by what it lacks: an
    // amount by a part of the message with an amount and no category of its own (the one without
    // words of its own when there are several; none when that is not clear), a category or a
    // direction by a message that names no amount. Every other part of the message is an item of
    // its own, booked or asked about (奶茶退款到了 16 never answers which category 修车 300 is).
    Outcome answerAndBook(const QString& text, const QList<AiBookingDraft>& drafts) {
        if (drafts.size() > kMaxBookedAtOnce) return reminded({kTooManyText});
        // The item the message answers: one it names by its amount (那500是停车费) or by its words
        // (尾款那笔记居住), else the first.
        qsizetype target = 0;
        qsizetype byAmount = -1;
        for (qsizetype i = 0; i < drafts.size() && byAmount < 0; ++i) {
            const AiBookingDraft& d = drafts.at(i);
            if (!d.amount || !d.refersBack) continue;
            for (qsizetype w = 0; w < waiting_.size(); ++w) {
                if (waiting_.at(w).amount &&
                    waiting_.at(w).amount->roundedToCents() == d.amount->roundedToCents()) {
                    target = w;
                    byAmount = i;
                    break;
                }
            }
        }
        const bool namesAmount = std::any_of(drafts.begin(), drafts.end(),
                                             [](const AiBookingDraft& d) { return d.namesAmount(); });
        if (byAmount < 0 && !namesAmount) {
            target = namedWaiting(text).value_or(0);
            // A day alone answers the first item that waits for its day.
            if (waiting_.at(target).unclearDay.isEmpty() &&
                onReaderStack([&] { return aiFindDay(text, today_); }))
                for (qsizetype i = 0; i < waiting_.size(); ++i)
                    if (!waiting_.at(i).unclearDay.isEmpty()) {
                        target = i;
                        break;
                    }
        }
        AiOpenDraft draft = waiting_.at(target);
        QList<AiBookingDraft> own = drafts;
        bool added = false;
        if (byAmount >= 0) {
            // Its words answer it, or the day they name; it is never an item of its own.
            const AiBookingDraft read = own.takeAt(byAmount);
            added = answerWords(read.description, draft);
            if (!draft.unclearDay.isEmpty() && read.date != today_ && read.unclearDay.isEmpty()) {
                if (read.date > today_) return reminded({kFutureText});
                draft.unclearDay.clear();
                draft.date = aiDayText(read.date);
                added = true;
            }
            // 那46是买手机壳 with no category in its words: they are the item's words now, and its
            // category is asked again.
            if (!added && !read.description.isEmpty()) {
                draft.description = read.description;
                added = true;
            }
            if (!added) return reminded(notUnderstood());
            draft.confirm = false;
            if (draft.description.isEmpty()) {
                static const QRegularExpression pointing(QStringLiteral("^[\\s那这笔是记算归到的]+"));
                draft.description = QString(read.description).remove(pointing).trimmed();
            }
        } else if (!draft.amount && namesAmount) {
            QList<qsizetype> bare;
            QList<qsizetype> wordless;
            for (qsizetype i = 0; i < drafts.size(); ++i) {
                const AiBookingDraft& d = drafts.at(i);
                if ((!d.amount && d.unclearAmount.isEmpty()) || d.category) continue;
                bare.append(i);
                if (d.description.isEmpty()) wordless.append(i);
            }
            const qsizetype pick = bare.size() == 1       ? bare.first()
                                   : wordless.size() == 1 ? wordless.first()
                                                          : -1;
            if (pick >= 0) {
                const AiBookingDraft& read = drafts.at(pick);
                draft.amount = read.amount;
                draft.unclearAmount = read.unclearAmount;
                draft.foreignAmount = read.foreignAmount;
                // One of the figures asked about: the words it was read with.
                for (const AiAmountCandidate& c : draft.candidates)
                    if (read.amount && c.amount.roundedToCents() == read.amount->roundedToCents())
                        draft.description = c.description;
                draft.candidates.clear();
                own.removeAt(pick);
                added = true;
            }
        } else if (!namesAmount) {
            const std::optional<bool> yes = aiReadYesOrNo(text);
            if (yes && (draft.confirm || (!draft.amount && draft.candidates.size() == 1))) {
                // 是 / 不是 to 要另记一笔吗？ or to 84 是金额吗？
                if (draft.confirm && !*yes) {
                    waiting_.removeAt(target);
                    return reminded(
                        {QStringLiteral("好的，这笔%1不记了。").arg(aiSpaced(draft.waitingWords()))});
                }
                if (draft.confirm) {
                    draft.confirm = false;
                } else if (*yes) {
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
                const std::optional<AiDayMatch> day = onReaderStack([&] { return aiFindDay(text, today_); });
                if (!draft.unclearDay.isEmpty() && day) {
                    if (day->date > today_) return reminded({kFutureText});
                    draft.unclearDay.clear();
                    draft.date = aiDayText(day->date);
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
            if (!ledger_.canWrite) return reminded({joined(kReadOnlyText, notBookedText(drafts))});
            return book(drafts);
        }
        // "昨天的，25": the day and time an answer names are the record's.
        const auto [day, time] = onReaderStack([&] {
            return std::pair{aiFindDay(text, today_), aiFindTime(text)};
        });
        if (day && own.isEmpty() && draft.unclearDay.isEmpty()) draft.date = aiDayText(day->date);
        if (time && own.isEmpty()) draft.time = time->time.toString(QStringLiteral("HH:mm"));
        draft.touched = true;
        waiting_.removeAt(target);
        if (!ledger_.canWrite) {
            waiting_.prepend(draft);
            const QList<AiOpenDraft> dropped = std::exchange(waiting_, {});
            QString reply =
                kReadOnlyText + QStringLiteral("\n待确认的%1不记了。").arg(aiWaitingList(dropped));
            reply = joined(reply, notBookedText(own));
            return Outcome{reply};
        }
        Outcome outcome;
        QStringList lines;
        if (const std::optional<QString> fault = faultOf(draft)) {
            lines.append(refusalText(draft, *fault));
        } else if (questionFor(draft)) {
            waiting_.prepend(draft);
        } else {
            const AiBookedRecord booked = save(draft, 0, outcome);
            if (!batch_) lines.append(aiBookedText(booked));
        }
        return book(own, std::move(outcome), lines, true);
    }

    // The waiting item whose words the text names (尾款那笔记居住: the item 尾款); none when it names
    // none, or several.
    std::optional<qsizetype> namedWaiting(const QString& text) const {
        std::optional<qsizetype> named;
        for (qsizetype i = 0; i < waiting_.size(); ++i) {
            if (!namesWords(text, waiting_.at(i).description)) continue;
            if (named) return std::nullopt;
            named = i;
        }
        return named;
    }

    // True when the text holds two characters or more of the item's words in a row, other than
    // words of paying or pointing (付了尾款 is named by 尾款, not by 付了).
    static bool namesWords(const QString& text, const QString& words) {
        static const QStringList plain{
            QStringLiteral("付了"), QStringLiteral("买了"), QStringLiteral("花了"), QStringLiteral("转了"),
            QStringLiteral("交了"), QStringLiteral("一笔"), QStringLiteral("那笔"), QStringLiteral("这笔"),
            QStringLiteral("了个"), QStringLiteral("一个"), QStringLiteral("那个"), QStringLiteral("这个")};
        for (qsizetype length = std::min<qsizetype>(words.size(), 8); length >= 2; --length)
            for (qsizetype at = 0; at + length <= words.size(); ++at) {
                const QString part = words.mid(at, length);
                if (!plain.contains(part) && !part.contains(u' ') && text.contains(part)) return true;
            }
        return false;
    }

    // True when the words a correction or a delete names a record by (午饭那笔) name one with this
    // description or category: either words hold the other's, or they are its category.
    static bool namesRecord(const QString& named, const QString& description, const QString& category) {
        return namesWords(named, description) || namesWords(description, named) || named == category;
    }

    // How a reply names the record a correction or a delete meant: "¥45.00 那笔" (spaced),
    // "「午饭」那笔", "刚才那笔".
    static QString whichRecord(const std::optional<Money>& from, const QString& named) {
        return from               ? aiSpaced(formatYuan(*from)) + QStringLiteral("那笔")
               : !named.isEmpty() ? QStringLiteral("「%1」那笔").arg(named)
                                  : QStringLiteral("刚才那笔");
    }

    // Fills the direction or the category that the draft waits for from the words of an answer:
    // 支出 / 收入, or a category of either direction (理财 answers an income question too). True
    // when it added one.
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

    // A category of the direction whose name the text holds (the ledger's own or a preset).
    std::optional<QString> namedCategory(const QString& text, bool isExpense) const {
        QStringList names = ownNames(isExpense);
        for (const LedgerCategory& c : presetCategories(isBusiness_, isExpense))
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
        if (const std::optional<QString> c =
                chooseRecordCategory(description + u' ' + category, {}, !isBusiness_, isExpense))
            return *c;
        if (!isBusiness_) return isExpense ? QStringLiteral("商品采购") : QStringLiteral("其他业务收入");
        return isExpense ? QStringLiteral("购物") : QStringLiteral("红包");
    }

    // One "record" entry of a batch answer, keys in the client's order.
    static Json recordEntry(const QString& category, Money amount, bool isExpense, const QString& description,
                            const QString& date, const QString& time, const QString& categoryPrivate,
                            const QString& categoryBusiness) {
        Json entry = Json::object();
        entry["kind"] = "record";
        entry["category"] = json::str(category);
        entry["amount"] = amount.toJson();
        entry["is_expense"] = isExpense;
        entry["description"] = json::str(description);
        entry["record_date"] = json::str(date);
        entry["record_time"] = json::str(time);
        entry["attachment_name"] = "";
        entry["category_private"] = json::str(categoryPrivate);
        entry["category_business"] = json::str(categoryBusiness);
        return entry;
    }

    // Saves a draft that passed faultOf; an empty description takes the category's name.
    AiBookedRecord save(AiOpenDraft draft, int position, Outcome& outcome) {
        if (draft.description.isEmpty()) draft.description = *draft.category;
        if (batch_) {
            const bool isExpense = draft.direction != AiDirection::income;
            const QString other = otherKindCategory(draft.description, *draft.category, isExpense);
            outcome.records.push_back(recordEntry(
                *draft.category, *draft.amount, isExpense, draft.description, draft.date, draft.time,
                isBusiness_ ? other : *draft.category, isBusiness_ ? *draft.category : other));
            return {};
        }
        records::NewRecord record{.category = *draft.category,
                                  .amount = *draft.amount,
                                  .description = draft.description,
                                  .isExpense = draft.direction != AiDirection::income,
                                  .isPosted = true,
                                  .date = draft.date,
                                  .time = draft.time,
                                  .requestId = QStringLiteral("ai-%1-%2").arg(replyId_).arg(position),
                                  .source = source_};
        const records::SaveOutcome saved = records::save(ctx_, ledger_, record);
        records::StoredRecord stored;
        stored.id = saved.id;
        stored.category = record.category;
        stored.amount = record.amount;
        stored.description = record.description;
        stored.isExpense = record.isExpense;
        stored.date = record.date;
        outcome.written.push_back(writtenEntry(QStringLiteral("create"), stored));
        return {record.isExpense, record.category, record.amount, record.description,
                QDate::fromString(record.date, Qt::ISODate)};
    }

    // A `written_records` entry. A shared ledger goes without its name: the client then takes its
    // current ledger, which is the one it sent, by its shared id.
    Json writtenEntry(const QString& action, const records::StoredRecord& r) const {
        Json entry = Json::object();
        entry["id"] = r.id;
        entry["action"] = json::str(action);
        entry["ledger"] = json::str(ledger_.isShared() ? QString() : ledger_.ledgerName);
        entry["amount"] = r.amount.toJson();
        entry["category"] = json::str(r.category);
        entry["is_expense"] = r.isExpense;
        entry["description"] = json::str(r.description);
        entry["record_date"] = json::str(r.date);
        return entry;
    }

    // Books the complete drafts of a message, answers those the record checks refuse and asks
    // about the others; the reply names every amount read, and the items that waited before.
    // `lines` and `outcome` may hold an answered item already (`answered`): the reply then asks
    // about the next waiting item.
    Outcome book(const QList<AiBookingDraft>& drafts, Outcome outcome = {}, QStringList lines = {},
                 bool answered = false) {
        QList<AiBookedRecord> booked;
        QStringList refused;
        QList<AiOpenDraft> unclear;
        for (qsizetype i = 0; i < drafts.size(); ++i) {
            AiOpenDraft draft = AiOpenDraft::of(drafts.at(i));
            if (const std::optional<QString> fault = faultOf(draft))
                refused.append(refusalText(draft, *fault));
            else if (questionFor(draft))
                unclear.append(draft);
            else
                booked.append(save(draft, int(i + 1), outcome));
        }
        if (!batch_) {
            for (const AiBookedRecord& record : booked) lines.append(aiBookedText(record));
            if (booked.size() > 1) outcome.blocks.push_back(aiBookedTableBlock(booked));
        }
        lines += refused;
        // The message's own questions come first; the items that waited stay behind them.
        const bool asks = !unclear.isEmpty() || answered;
        waiting_ = unclear + waiting_;
        outcome.reply = lines.join(u'\n');
        if (!asks) return reminded(outcome);
        ask(lines);
        outcome.reply = lines.join(u'\n');
        return outcome;
    }

    using WrittenRecord = std::pair<records::StoredRecord, ledger_access::Access>;

    // The records the assistant wrote for the caller in the last 24 hours that still exist, newest
    // first, each once, with the ledger it lies in.
    QList<WrittenRecord> written() {
        QList<WrittenRecord> found;
        QSet<qint64> seen;
        for (const auto& [ledgerId, entriesText] :
             ai_store::writtenSince(db_, ledger_.userId, secondsAgo(kRepeatWindowSecs))) {
            const std::optional<Json> entries = json::parse(entriesText);
            if (!entries || !entries->is_array()) continue;
            const std::optional<ledger_access::Access> access =
                ledger_access::ofLedger(db_, ledger_.userId, ledgerId);
            if (!access) continue;
            for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
                if (json::text(*it, "action") == u"delete") continue;
                const std::optional<qint64> id = json::integer(*it, "id");
                if (!id || seen.contains(*id)) continue;
                seen.insert(*id);
                if (std::optional<records::StoredRecord> record = records::find(db_, access->ledgerId, *id))
                    found.append({*record, *access});
            }
        }
        return found;
    }

    static QString recordWords(const records::StoredRecord& r) {
        QString detail = r.date;
        if (!r.description.trimmed().isEmpty())
            detail = r.description.trimmed() + QStringLiteral("，") + detail;
        return QStringLiteral("%1 %2 ¥%3（%4）")
            .arg(r.isExpense ? QStringLiteral("支出") : QStringLiteral("收入"), r.category,
                 formatFixed(r.amount, 2), detail);
    }

    // Deletes the record a delete names by its sum or its words, else the newest one the assistant
    // wrote for the caller within a day. Words not marked as a record's (删掉视频会员) delete only a
    // record they name whole; otherwise the reply asks which and deletes nothing.
    Outcome deleteRecord(const AiDeletion& d) {
        const QList<WrittenRecord> records = written();
        // 刚才那笔删了 right after a question: the item asked about, which was never booked (撤销
        // alone undoes the last record).
        if (!d.from && d.named.isEmpty() && !waiting_.isEmpty() &&
            ((d.pointed && waiting_.first().later == 0) || records.isEmpty())) {
            const AiOpenDraft dropped = waiting_.takeFirst();
            return {QStringLiteral("好的，这笔%1不记了。").arg(aiSpaced(dropped.waitingWords()))};
        }
        const auto sameSum = [](Money a, Money b) { return a.roundedToCents() == b.roundedToCents(); };
        std::optional<qsizetype> found;
        for (qsizetype i = 0; i < records.size() && !found; ++i) {
            const records::StoredRecord& r = records.at(i).first;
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
        const auto& [record, access] = records.at(*found);
        if (!access.canWrite) return {kReadOnlyText};
        records::remove(db_, access, record.id);
        Outcome outcome{QStringLiteral("已删除%1：").arg(whichRecord(d.from, d.named)) + recordWords(record)};
        Turn other(ctx_, access, replyId_, source_);
        outcome.written.push_back(other.writtenEntry(QStringLiteral("delete"), record));
        return outcome;
    }

    // Words of a change or a delete beside other words: nothing is changed or deleted; the items the
    // other words name wait until the caller says each is a record of its own.
    Outcome unsure(const AiMessageForm& form) {
        const bool deletes = aiIsDeletionWords(form.changeWords);
        const QString head =
            deletes ? QStringLiteral("这次什么都没有删。") : QStringLiteral("这次什么都没有改。");
        QList<AiOpenDraft> items;
        for (const AiBookingDraft& draft : form.drafts) {
            if (!draft.namesAmount()) continue;
            items.append(AiOpenDraft::of(draft));
            items.back().confirm = true;
        }
        const QString how = deletes ? QStringLiteral("要删记录，请单独说，比如「删掉刚才那笔」。")
                                    : QStringLiteral("要改记录，请单独说，比如「刚才那笔改成40」。");
        if (items.isEmpty())
            return reminded(
                {head + (deletes ? QStringLiteral("要删哪一笔？比如「删掉刚才那笔」「删掉午饭那笔」。")
                                 : QStringLiteral(
                                       "要改成多少钱，或者哪个分类？比如「刚才那笔改成40」「改成交通」。"))});
        if (std::optional<Outcome> refused = dayRefusal(form.drafts)) return *refused;
        if (!ledger_.canWrite) return reminded({joined(kReadOnlyText, notBookedText(form.drafts))});
        if (items.size() > kMaxBookedAtOnce) return reminded({kTooManyText});
        waiting_ = items + waiting_;
        QStringList lines{head + how};
        ask(lines);
        return {lines.join(u'\n')};
    }

    // Changes the record or the waiting item that a correction names by its sum or its words, else
    // the last one: the item asked about in the reply before, or the newest record written. The
    // reply says which and what it is now. None when the correction only said 应该是 and names
    // nothing there is (打车应该是35 is then a booking).
    std::optional<Outcome> correct(const AiCorrection& c) {
        const QList<WrittenRecord> records = written();
        const auto sameSum = [](Money a, Money b) { return a.roundedToCents() == b.roundedToCents(); };
        std::optional<qsizetype> item;
        std::optional<qsizetype> record;
        if (c.from) {
            for (qsizetype i = 0; i < waiting_.size() && !item; ++i)
                if (waiting_.at(i).amount && sameSum(*waiting_.at(i).amount, *c.from)) item = i;
            for (qsizetype i = 0; i < records.size() && !item && !record; ++i)
                if (sameSum(records.at(i).first.amount, *c.from)) record = i;
        } else if (!c.named.isEmpty()) {
            for (qsizetype i = 0; i < waiting_.size() && !item; ++i)
                if (namesRecord(c.named, waiting_.at(i).description,
                                waiting_.at(i).category.value_or(QString())))
                    item = i;
            for (qsizetype i = 0; i < records.size() && !item && !record; ++i)
                if (namesRecord(c.named, records.at(i).first.description, records.at(i).first.category))
                    record = i;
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

    // The sum a correction sets on a record or an item that had `old`: its sum, or `old` less or more
    // by it (多记了10, 少记了10).
    static Money changedSum(const AiCorrection& c, Money old) {
        const Money by = c.negative ? -c.to->amount : c.to->amount;
        if (c.relative == 0) return by;
        return old.tryAdd(c.relative < 0 ? -by : by).value_or(Money());
    }

    // "减去 ¥10.00，" for 多记了10, "加上 ¥10.00，" for 少记了10; nothing for a new sum.
    static QString byWords(const AiCorrection& c) {
        if (c.relative == 0) return {};
        return (c.relative < 0 ? QStringLiteral("减去 %1，") : QStringLiteral("加上 %1，"))
            .arg(formatYuan(c.to->amount));
    }

    // What a correction sets, checked: the sum (a sure one in yuan, above zero), else the category of
    // its words; the refusal in words when it sets neither.
    std::optional<QString> correctionFault(const AiCorrection& c) const {
        if (c.to && c.to->kind != AiAmountKind::sure)
            return QStringLiteral("没有改：「%1」不是确切的人民币金额。").arg(c.toWords);
        if (!c.to && c.category.isEmpty())
            return QStringLiteral("要改成多少钱，或者哪个分类？比如「刚才那笔改成40」「改成交通」。");
        return std::nullopt;
    }

    Outcome correctRecord(WrittenRecord target, const AiCorrection& c, const QString& which) {
        auto& [record, access] = target;
        if (!access.canWrite) return {kReadOnlyText};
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
            Turn other(ctx_, access, replyId_, source_);
            const std::optional<QString> category = other.categoryIn(c.category, record.isExpense);
            if (!category)
                return {QStringLiteral("要改成多少钱，或者哪个分类？比如「刚才那笔改成40」「改成交通」。")};
            record.category = *category;
        }
        records::change(db_, access, record);
        Outcome outcome{QStringLiteral("已把%1%2改成：").arg(which, byWords(c)) + recordWords(record)};
        Turn other(ctx_, access, replyId_, source_);
        outcome.written.push_back(other.writtenEntry(QStringLiteral("update"), record));
        return outcome;
    }

    // A correction of an item that waits: its sum or its category changes, and it is booked when
    // nothing else is missing, else asked about again.
    Outcome correctWaiting(qsizetype index, const AiCorrection& c) {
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
                return reminded(
                    {QStringLiteral("要改成多少钱，或者哪个分类？比如「刚才那笔改成40」「改成交通」。")});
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
        Outcome outcome;
        if (questionFor(draft)) {
            waiting_.prepend(draft);
            ask(lines);
            outcome.reply = lines.join(u'\n');
            return outcome;
        }
        if (!ledger_.canWrite) {
            waiting_.prepend(draft);
            return reminded({joined(kReadOnlyText, lines.join(u'\n'))});
        }
        const AiBookedRecord booked = save(draft, 0, outcome);
        if (!batch_) lines.append(aiBookedText(booked));
        outcome.reply = lines.join(u'\n');
        return reminded(outcome);
    }

    Outcome answerQuestion(const AiQuestion& question) {
        QList<AiRecordRow> rows;
        for (const records::StoredRecord& r :
             records::ofLedger(db_, ledger_, aiDayText(question.from), aiDayText(question.to)))
            rows.append({QDate::fromString(r.date, Qt::ISODate), r.time, r.category, r.amount, r.isExpense,
                         r.description});
        if (ledger_.isShared())
            ledger_access::logRead(
                db_, ledger_, ledger_access::kRecordsModule,
                QStringLiteral("AI 查询：%1 至 %2").arg(aiDayText(question.from), aiDayText(question.to)));
        const AiAnswer answer = aiAnswerQuestion(question, rows);
        return {answer.reply, answer.blocks};
    }

    ServiceContext& ctx_;
    Database& db_;
    ledger_access::Access ledger_;
    qint64 replyId_;
    QString source_;
    bool batch_ = false;
    // The items of this ledger that wait for answers, those past their bound, and whether a row
    // of them is stored.
    QList<AiOpenDraft> waiting_;
    QList<AiOpenDraft> expired_;
    bool stored_ = false;
    QDate today_;
    bool isBusiness_ = false;
    QStringList ownExpense_;
    QStringList ownIncome_;
};

// The messages as the request key sees them: each {role, content}, in order.
QByteArray requestKey(qint64 userId, qint64 ledgerId, const Json& messages) {
    Json canonical = Json::array();
    for (const Json& m : messages) {
        Json entry = Json::object();
        entry["role"] = m.at("role");
        entry["content"] = m.at("content");
        canonical.push_back(std::move(entry));
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(userId) + '\n' + QByteArray::number(ledgerId) + '\n');
    hash.addData(json::dumpBytes(canonical));
    return hash.result().toHex();
}

Json chatData(qint64 id, const QString& reply, Json blocks, Json written) {
    Json data = Json::object();
    data["reply"] = json::str(reply);
    data["blocks"] = std::move(blocks);
    data["is_ai"] = false;
    data["pending_message_id"] = id;
    data["written_records"] = std::move(written);
    return data;
}

Json parsedArray(const QString& text) {
    std::optional<Json> value = json::parse(text);
    return value && value->is_array() ? std::move(*value) : Json::array();
}

// The last user message of a conversation; refuses one without any.
QString lastQuestionOf(const Json& messages) {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (json::text(*it, "role") == u"user") return json::text(*it, "content");
    }
    refuse(codes::kInvalidInput);
}

// The unacknowledged reply to the same conversation within the repeat window, if there is one;
// acknowledged replies past their keeping go first.
std::optional<Json> repeatedReply(Database& db, qint64 userId, const QString& key) {
    ai_store::dropAcknowledgedBefore(db, userId, secondsAgo(kAcknowledgedKeepDays * 24 * 3600));
    const std::optional<ai_store::PendingReply> repeat =
        ai_store::unacknowledgedReply(db, userId, key, secondsAgo(kRepeatWindowSecs));
    if (!repeat) return std::nullopt;
    return chatData(repeat->id, repeat->content, parsedArray(repeat->blocks),
                    parsedArray(repeat->writtenRecords));
}

// Answers the question and keeps the reply as a pending message (inside the caller's transaction).
Json keptAnswer(ServiceContext& ctx, qint64 userId, const ledger_access::Access& ledger, const QString& key,
                const QString& source, const QString& question) {
    // The row first: its id names the records this reply books.
    const qint64 id = ai_store::insertReply(ctx.db, userId, key, ledger.ledgerId, nowText());
    Turn turn(ctx, ledger, id, source);
    Outcome outcome = turn.answer(question);
    ai_store::completeReply(ctx.db, id, outcome.reply, json::dump(outcome.blocks),
                            json::dump(outcome.written));
    // The oldest unacknowledged replies give way beyond the limit.
    ai_store::dropUnacknowledgedBeyond(ctx.db, userId, kMaxUnacknowledged);
    return chatData(id, outcome.reply, std::move(outcome.blocks), std::move(outcome.written));
}

// One input of a batch as sent.
struct BatchItem {
    QString type;
    QString text;
    QStringList lines;
};

QList<BatchItem> batchItemsOf(const Request& request) {
    QList<BatchItem> read;
    for (const Json& item : validate::objectArray(request, "items")) {
        const Json& id = json::member(item, "id");
        const Json& type = json::member(item, "type");
        const Json& text = json::member(item, "text");
        if (!id.is_string() || !type.is_string() || !text.is_string()) validate::malformed();
        BatchItem entry{json::text(type), json::text(text), {}};
        if (item.contains("lines") && !item.at("lines").is_null()) {
            const Json& lines = item.at("lines");
            if (!lines.is_array()) validate::malformed();
            for (const Json& line : lines) {
                if (!line.is_string()) validate::malformed();
                entry.lines.append(json::text(line));
            }
        }
        if (entry.type != u"text" && entry.type != u"voice_text" && entry.type != u"image_text")
            refuse(codes::kInvalidInput);
        read.append(std::move(entry));
    }
    return read;
}

// What one input of a batch reads as: its records, its reply or question, or why it could not be read.
Json batchEntries(Turn& turn, const BatchItem& item) {
    Json entries = Json::array();
    const QString shown = item.text.trimmed().left(12);
    auto unreadable = [&](const QString& words) {
        Json error = Json::object();
        error["kind"] = "error";
        error["message"] = json::str(QStringLiteral("没看懂「") + words + QStringLiteral("」，请换个说法"));
        entries.push_back(std::move(error));
    };
    if (item.type == u"image_text") {
        const QStringList lines =
            item.lines.isEmpty() ? item.text.split(u'\n', Qt::SkipEmptyParts) : item.lines;
        entries = turn.billRecords(lines);
        if (entries.empty()) unreadable(shown.isEmpty() ? item.lines.join(u' ').trimmed().left(12) : shown);
        return entries;
    }
    Outcome outcome = turn.answer(item.text);
    if (outcome.unreadable) {
        unreadable(shown);
        return entries;
    }
    for (Json& record : outcome.records) entries.push_back(std::move(record));
    if (!outcome.reply.isEmpty()) {
        Json reply = Json::object();
        reply["kind"] = "reply";
        reply["reply"] = json::str(outcome.reply);
        reply["blocks"] = std::move(outcome.blocks);
        entries.push_back(std::move(reply));
    }
    return entries;
}

// What the assistant's routes share: the service and the gate that holds replies for tests.
struct AiModule {
    ServiceContext& ctx;
    std::shared_ptr<ReplyGate> gate;
};

}  // namespace

MOSS_MODULE_SCHEMA("ai", aiSchema)

namespace ai_routes {

namespace {

// A conversation's message with a text "role" and "content"; malformed otherwise.
void checkMessage(const Json& m) {
    if (!m.contains("role") || !m.at("role").is_string() || !m.contains("content") ||
        !m.at("content").is_string())
        validate::malformed();
}

// One reply per request, stored as a pending message before it is sent. A repeat of the same
// conversation while its reply is unacknowledged answers that reply again and writes nothing, so
// a client that timed out and retries never books twice.
Reply chat(AiModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    validate::phoneField(request);
    const Json& messages = validate::objectArray(request, "messages");
    for (const Json& m : messages) checkMessage(m);
    const QString source = validate::string(request, "source");
    const QString ledgerName = validate::string(request, "ledger");
    const QString ledgerType = validate::string(request, "ledger_type");
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");
    if (messages.empty() || messages.size() > size_t(kMaxMessages)) refuse(codes::kInvalidInput);
    if (source != u"ai" && source != u"voice") refuse(codes::kInvalidInput);
    if (ledgerType != u"business" && ledgerType != u"personal") refuse(codes::kInvalidInput);
    const QString question = lastQuestionOf(messages);

    const qint64 userId = request.caller().userId;
    Database::Transaction transaction(ctx.db);
    const ledger_access::Access ledger = chatLedger(ctx.db, userId, ledgerName, ledgerId);
    const QString key = QString::fromLatin1(requestKey(userId, ledger.ledgerId, messages));
    std::optional<Json> data = repeatedReply(ctx.db, userId, key);
    if (!data) data = keptAnswer(ctx, userId, ledger, key, source, question);
    transaction.commit();
    if (ctx.testAiHold) module.gate->wait();
    return Reply::ok(std::move(*data));
}

// Reads a batch of queued inputs by the assistant's rules without booking anything: per item, in
// the order sent, the records it names, its reply or its clarifying question, or why it could not
// be read. The client confirms the records in its table and saves them itself; only a clarifying
// question is stored, for the next chat message to complete.
Reply batch(AiModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    validate::phoneField(request);
    const QString ledgerName = validate::string(request, "ledger");
    const QString ledgerType = validate::string(request, "ledger_type");
    const std::optional<qint64> ledgerId = validate::optionalInteger(request, "ledger_id");
    const QList<BatchItem> read = batchItemsOf(request);
    if (read.isEmpty() || read.size() > kMaxBatchItems) refuse(codes::kInvalidInput);
    if (ledgerType != u"business" && ledgerType != u"personal") refuse(codes::kInvalidInput);

    Database::Transaction transaction(ctx.db);
    const ledger_access::Access ledger = chatLedger(ctx.db, request.caller().userId, ledgerName, ledgerId);
    Turn turn(ctx, ledger, Turn::BatchReading{});
    Json results = Json::array();
    for (const BatchItem& item : read) results.push_back(batchEntries(turn, item));
    transaction.commit();
    Json data = Json::object();
    data["results"] = std::move(results);
    return Reply::ok(std::move(data));
}

// A deterministic summary of the older part of a conversation.
Reply summarize(AiModule&, Request& request) {
    validate::phoneField(request);
    const Json& messages = validate::objectArray(request, "messages");
    QList<QPair<QString, QString>> entries;
    for (const Json& m : messages) {
        checkMessage(m);
        entries.append({json::text(m, "role"), json::text(m, "content")});
    }
    if (entries.isEmpty()) refuse(codes::kInvalidInput);
    Json data = Json::object();
    data["summary"] = json::str(aiSummaryText(entries));
    return Reply::ok(std::move(data));
}

// The caller's replies not yet acknowledged, oldest first: those whose request the client gave
// up on reach it this way.
Reply pendingMessages(AiModule& module, Request& request) {
    validate::phoneField(request);
    Json messages = Json::array();
    for (const ai_store::UnacknowledgedRow& row :
         ai_store::unacknowledged(module.ctx.db, request.caller().userId)) {
        Json m = Json::object();
        m["id"] = row.id;
        m["content"] = json::str(row.content);
        m["blocks"] = parsedArray(row.blocks);
        m["is_ai"] = row.isAi;
        messages.push_back(std::move(m));
    }
    Json data = Json::object();
    data["messages"] = std::move(messages);
    data["is_ai"] = false;
    return Reply::ok(std::move(data));
}

// Marks one of the caller's replies acknowledged; again is no error. Another user's id, or one
// that is gone, answers 4001.
Reply acknowledgeMessage(AiModule& module, Request& request) {
    ServiceContext& ctx = module.ctx;
    validate::phoneField(request);
    const qint64 id = validate::integer(request, "id");
    const qint64 userId = request.caller().userId;
    Database::Transaction transaction(ctx.db);
    if (!ai_store::isOwnReply(ctx.db, userId, id)) refuse(codes::kNotFound);
    ai_store::acknowledge(ctx.db, userId, id, nowText());
    transaction.commit();
    Json data = Json::object();
    data["id"] = id;
    return Reply::ok(std::move(data));
}

// Tests only: frees `count` (default 1) held replies, or the next ones to come; data {held}: how
// many were waiting.
Reply releaseHeld(AiModule& module, Request& request) {
    const qint64 count = validate::optionalInteger(request, "count").value_or(1);
    if (count < 1 || count > 1000) refuse(codes::kInvalidInput, 400);
    Json data = Json::object();
    data["held"] = module.gate->release(int(count));
    return Reply::ok(std::move(data));
}

// Tests only: how many replies are held.
Reply heldCount(AiModule& module, Request&) {
    Json data = Json::object();
    data["held"] = module.gate->held();
    return Reply::ok(std::move(data));
}

constexpr RouteRow<AiModule> kRoutes[] = {
    postRoute("/mosstally/ai/chat", Access::owner, &chat, kMaxChatBodyBytes),
    postRoute("/mosstally/ai/batch", Access::owner, &batch, kMaxChatBodyBytes),
    postRoute("/mosstally/ai/summarize", Access::owner, &summarize, kMaxChatBodyBytes),
    postRoute("/mosstally/ai/pending_messages", Access::owner, &pendingMessages),
    postRoute("/mosstally/ai/pending_messages/ack", Access::owner, &acknowledgeMessage),
};

constexpr RouteRow<AiModule> kTestRoutes[] = {
    postRoute("/mosstally/test/ai/release", Access::open, &releaseHeld),
    getRoute("/mosstally/test/ai/held", Access::open, &heldCount),
};

}  // namespace

}  // namespace ai_routes

void registerAiModule(Routes& routes, ServiceContext& ctx) {
    auto module = std::make_shared<AiModule>(AiModule{ctx, std::make_shared<ReplyGate>()});
    addRouteTable(routes, module, ai_routes::kRoutes);
    if (ctx.testAiHold) addRouteTable(routes, module, ai_routes::kTestRoutes);
}
