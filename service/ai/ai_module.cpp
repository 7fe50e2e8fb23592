// The bookkeeping assistant: a chat that books records from Chinese sentences, corrects the last one
// it wrote, asks for what a sentence left out and answers questions from the caller's records.
// Records are written only through the record module's functions.

#include "base/clock.h"
#include "base/recognition/bill_reader.h"
#include "base/record_category_choice.h"
#include "base/result_codes.h"
#include "service/ai/ai_answer.h"
#include "service/ai/ai_form.h"
#include "service/ai/ai_plan.h"
#include "service/ai/ai_reading.h"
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
// A turn looks back at the records of this many of the caller's latest replies that wrote any: a
// correction, a delete or a restatement names a recent one.
constexpr int kWrittenReplies = 100;
constexpr int kMaxBatchItems = 50;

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

// One conversation turn of one caller in one ledger: it loads what the turn decides over (the items
// that wait, the records the assistant wrote, the ledgers' category words), has the message read
// once on the readers' stack, lets the plan decide (ai_plan.h), and carries the plan out: saves,
// changes and deletes what it names, stores what waits, answers a question about the records.
class Turn {
public:
    // A batch turn books nothing: the records come back for the caller to confirm and save.
    struct BatchReading {};

    Turn(ServiceContext& ctx, const ledger_access::Access& ledger, qint64 replyId, QString source,
         QSet<QString> conversation = {})
        : ctx_(ctx),
          db_(ctx.db),
          ledger_(ledger),
          replyId_(replyId),
          source_(std::move(source)),
          conversation_(std::move(conversation)) {
        today_ = Clock::instance().now().date();
        words_ = ledgerWords(ledger_.ledgerId);
    }
    Turn(ServiceContext& ctx, const ledger_access::Access& ledger, BatchReading) : Turn(ctx, ledger, 0, {}) {
        batch_ = true;
    }

    // The records of a bill page's lines in this ledger; none when no amount is on it.
    Json billRecords(const QStringList& lines) const {
        Json records = Json::array();
        const auto bills = onReaderStack([&] { return readBills(lines, today_); });
        for (const BillItem& bill : bills) {
            const QString own = words_.isBusiness ? bill.categoryBusiness : bill.categoryPrivate;
            const QStringList& names = bill.isExpense ? words_.ownExpense : words_.ownIncome;
            records.push_back(
                recordEntry(chooseRecordCategory(bill.description, names, words_.isBusiness, bill.isExpense)
                                .value_or(own),
                            Money::fromCents(bill.cents), bill.isExpense, bill.description, bill.recordDate,
                            bill.recordTime, bill.categoryPrivate, bill.categoryBusiness));
        }
        return records;
    }

    // The reply to one message. Items that wait for an answer stay waiting until a message answers
    // or cancels them, and every reply names them while they wait; one that waited past its bound
    // is dropped with a line that names it.
    Outcome answer(const QString& message) {
        const QString text = message.trimmed();
        const AiBookingContext context{today_, words_.isBusiness, words_.ownExpense, words_.ownIncome};
        const AiMessageForm form = onReaderStack(
            [&] { return aiReadMessageForm(aiReadMessage(text, today_), text.size(), context); });
        AiTurnInput input = load(form);
        AiPlan plan = aiPlanTurn(form, input);
        // The categories a question suggests are the ledger's most used: read only when one is asked.
        if (plan.suggests) {
            input.suggestions =
                records::mostUsedCategories(db_, ledger_.ledgerId, *plan.suggests, kSuggestedCategories);
            if (!input.suggestions.isEmpty()) plan = aiPlanTurn(form, input);
        }
        return carryOut(plan);
    }

private:
    AiLedgerWords ledgerWords(qint64 ledgerId) const {
        AiLedgerWords words;
        words.isBusiness = ledgers::isBusinessLedger(db_, ledgerId);
        for (const auto& [name, isExpense] : ctx_.hooks.ledgerCategories(db_, ledgerId))
            (isExpense ? words.ownExpense : words.ownIncome).append(name);
        return words;
    }

    // What the turn decides over: the items of this ledger that wait for answers, the one asked
    // about first, and those past their bound apart (a batch leaves that to the chat, whose replies
    // say so); the records the assistant wrote for the caller within the day (those of this
    // conversation's replies alone unless the message changes, deletes or points back, or what waits
    // asks about a record: the plan looks at no other then).
    AiTurnInput load(const AiMessageForm& form) {
        AiTurnInput input;
        input.today = today_;
        input.now = nowText();
        input.ledgerId = ledger_.ledgerId;
        input.canWrite = ledger_.canWrite;
        input.batch = batch_;
        input.ledgers.insert(ledger_.ledgerId, words_);
        stored_ = false;
        if (const std::optional<ai_store::OpenQuestions> open =
                ai_store::openQuestions(db_, ledger_.userId, ledger_.ledgerId)) {
            stored_ = true;
            QList<AiOpenDraft> drafts;
            if (const std::optional<Json> kept = json::parse(open->draft)) {
                if (kept->is_object()) drafts.append(AiOpenDraft::fromJson(*kept, open->storedAt));
                if (kept->is_array())
                    for (const Json& draft : *kept)
                        if (draft.is_object()) drafts.append(AiOpenDraft::fromJson(draft, open->storedAt));
            }
            const QString oldest = secondsAgo(kWaitingSecs);
            for (const AiOpenDraft& draft : drafts) {
                const bool expired = draft.since < oldest || draft.later >= kWaitingMessages;
                (expired && !batch_ ? input.expired : input.waiting).append(draft);
            }
        }
        const bool pointsBack = form.kind == AiFormKind::correction || form.kind == AiFormKind::deletion ||
                                form.pointed ||
                                std::any_of(form.drafts.begin(), form.drafts.end(),
                                            [](const AiBookingDraft& d) { return d.refersBack; }) ||
                                std::any_of(input.waiting.begin(), input.waiting.end(),
                                            [](const AiOpenDraft& d) { return d.replaces; });
        input.written = written(pointsBack);
        for (const AiWrittenRecord& record : input.written)
            if (!input.ledgers.contains(record.ledgerId))
                input.ledgers.insert(record.ledgerId, ledgerWords(record.ledgerId));
        return input;
    }

    // The records the assistant wrote for the caller in the last 24 hours that still exist, newest
    // first, each once, of its newest kWrittenReplies replies that wrote any; the ledger each lies in
    // is kept for carrying a change or a delete out.
    QList<AiWrittenRecord> written(bool all) {
        QList<AiWrittenRecord> found;
        QHash<qint64, qsizetype> seen;
        for (const ai_store::WrittenReply& reply :
             ai_store::writtenSince(db_, ledger_.userId, secondsAgo(kRepeatWindowSecs), kWrittenReplies)) {
            if (!all && !conversation_.contains(reply.content)) continue;
            const std::optional<Json> entries = json::parse(reply.writtenRecords);
            if (!entries || !entries->is_array()) continue;
            const bool inConversation = conversation_.contains(reply.content);
            std::optional<ledger_access::Access> access;
            for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
                if (json::text(*it, "action") == u"delete") continue;
                const std::optional<qint64> id = json::integer(*it, "id");
                if (!id) continue;
                if (const auto at = seen.constFind(*id); at != seen.constEnd()) {
                    found[*at].inConversation = found[*at].inConversation || inConversation;
                    continue;
                }
                if (!access) access = ledger_access::ofLedger(db_, ledger_.userId, reply.ledgerId);
                if (!access) break;
                const std::optional<records::StoredRecord> r = records::find(db_, access->ledgerId, *id);
                if (!r) continue;
                seen.insert(*id, found.size());
                accesses_.insert(access->ledgerId, *access);
                found.append({*r, access->canWrite, inConversation});
            }
        }
        return found;
    }

    // Carries the plan out: what it books, changes and deletes is written, what waits is kept, and a
    // question about the records is answered ahead of the plan's words.
    Outcome carryOut(const AiPlan& plan) {
        Outcome outcome;
        QList<AiBookedRecord> booked;
        for (const AiPlan::Booking& booking : plan.book) {
            const AiOpenDraft& draft = booking.draft;
            const bool isExpense = draft.direction != AiDirection::income;
            booked.append({isExpense, *draft.category, *draft.amount, draft.description,
                           QDate::fromString(draft.date, Qt::ISODate)});
            if (batch_) {
                outcome.records.push_back(
                    recordEntry(*draft.category, *draft.amount, isExpense, draft.description, draft.date,
                                draft.time, words_.isBusiness ? booking.otherCategory : *draft.category,
                                words_.isBusiness ? *draft.category : booking.otherCategory));
                continue;
            }
            records::NewRecord record{
                .category = *draft.category,
                .amount = *draft.amount,
                .description = draft.description,
                .isExpense = isExpense,
                .isPosted = true,
                .date = draft.date,
                .time = draft.time,
                .requestId = QStringLiteral("ai-%1-%2").arg(replyId_).arg(booking.position),
                .source = source_};
            const records::SaveOutcome saved = records::save(ctx_, ledger_, record);
            outcome.written.push_back(
                writtenEntry(QStringLiteral("create"), ledger_,
                             {{saved.id, ledger_.ledgerId, record.category, record.amount, record.description,
                               record.isExpense, true, record.date, record.time}}));
        }
        if (plan.change) {
            const ledger_access::Access& access = accesses_.value(plan.change->ledgerId);
            records::change(db_, access, *plan.change);
            outcome.written.push_back(writtenEntry(QStringLiteral("update"), access, *plan.change));
        }
        if (plan.remove) {
            const ledger_access::Access& access = accesses_.value(plan.remove->ledgerId);
            records::remove(db_, access, plan.remove->id);
            outcome.written.push_back(writtenEntry(QStringLiteral("delete"), access, *plan.remove));
        }
        outcome.reply = plan.reply;
        if (plan.question) {
            const AiAnswer answer = answerQuestion(*plan.question);
            outcome.reply = joined(answer.reply, plan.reply);
            outcome.blocks = answer.blocks;
        }
        if (plan.table) outcome.blocks.push_back(aiBookedTableBlock(booked));
        outcome.unreadable = plan.unreadable;
        if (!plan.waiting.isEmpty()) {
            Json list = Json::array();
            for (const AiOpenDraft& draft : plan.waiting) list.push_back(draft.toJson());
            ai_store::storeOpenQuestions(db_, ledger_.userId, ledger_.ledgerId, json::dump(list), nowText());
        } else if (stored_) {
            ai_store::dropOpenQuestions(db_, ledger_.userId, ledger_.ledgerId);
        }
        return outcome;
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

    // A `written_records` entry. A shared ledger goes without its name: the client then takes its
    // current ledger, which is the one it sent, by its shared id.
    static Json writtenEntry(const QString& action, const ledger_access::Access& access,
                             const AiWrittenRecord& r) {
        Json entry = Json::object();
        entry["id"] = r.id;
        entry["action"] = json::str(action);
        entry["ledger"] = json::str(access.isShared() ? QString() : access.ledgerName);
        entry["amount"] = r.amount.toJson();
        entry["category"] = json::str(r.category);
        entry["is_expense"] = r.isExpense;
        entry["description"] = json::str(r.description);
        entry["record_date"] = json::str(r.date);
        return entry;
    }

    AiAnswer answerQuestion(const AiQuestion& question) {
        QList<AiRecordRow> rows;
        for (const records::StoredRecord& r :
             records::ofLedger(db_, ledger_, aiDayText(question.from), aiDayText(question.to)))
            rows.append({QDate::fromString(r.date, Qt::ISODate), r.time, r.category, r.amount, r.isExpense,
                         r.description});
        if (ledger_.isShared())
            ledger_access::logRead(
                db_, ledger_, ledger_access::kRecordsModule,
                QStringLiteral("AI 查询：%1 至 %2").arg(aiDayText(question.from), aiDayText(question.to)));
        return aiAnswerQuestion(question, rows);
    }

    ServiceContext& ctx_;
    Database& db_;
    ledger_access::Access ledger_;
    qint64 replyId_;
    QString source_;
    // The assistant's lines of the conversation the client sent: the replies it holds.
    QSet<QString> conversation_;
    bool batch_ = false;
    // A row of what waits is kept for this ledger.
    bool stored_ = false;
    QDate today_;
    AiLedgerWords words_;
    // The ledgers of the records the assistant wrote, as the caller may reach them.
    QHash<qint64, ledger_access::Access> accesses_;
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

// The assistant's lines of a conversation as the client holds them.
QSet<QString> assistantLinesOf(const Json& messages) {
    QSet<QString> lines;
    for (const Json& m : messages)
        if (json::text(m, "role") == u"assistant") lines.insert(json::text(m, "content"));
    return lines;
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
                const QString& source, const Json& messages) {
    // The row first: its id names the records this reply books.
    const qint64 id = ai_store::insertReply(ctx.db, userId, key, ledger.ledgerId, nowText());
    Turn turn(ctx, ledger, id, source, assistantLinesOf(messages));
    Outcome outcome = turn.answer(lastQuestionOf(messages));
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
    lastQuestionOf(messages);

    const qint64 userId = request.caller().userId;
    Database::Transaction transaction(ctx.db);
    const ledger_access::Access ledger = chatLedger(ctx.db, userId, ledgerName, ledgerId);
    const QString key = QString::fromLatin1(requestKey(userId, ledger.ledgerId, messages));
    std::optional<Json> data = repeatedReply(ctx.db, userId, key);
    if (!data) data = keptAnswer(ctx, userId, ledger, key, source, messages);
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
