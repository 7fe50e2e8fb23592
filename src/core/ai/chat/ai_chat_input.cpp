/*
 * Carries what the user gives the AI chat, typed text and pictures, as far as saved records. In
 * automatic mode a picture is recognised at once; in manual mode it waits in the queue until a
 * gesture starts the batch runner. Recognised rows gather in recognizedItems_, are shown by one
 * confirm table at a time and are then posted by confirmRecognition. recognizingCount_ and
 * confirmShowing_ hold that table back, while busyCount_ together with the conversation's loading
 * state makes the input busy. Coroutines that use members after an await check their life guard
 * first.
 */
#include "core/ai/chat/ai_chat_input.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "base/json_util.h"
#include "base/life_guard.h"
#include "base/logger.h"
#include "base/money.h"
#include "base/spawn.h"
#include "core/acct/archives/acct_audit_view.h"
#include "core/acct/mapping/acct_entry_ledger.h"
#include "core/acct/mapping/acct_record_draft.h"
#include "core/ai/chat/ai_conversation.h"
#include "core/attachment/attachment_naming.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/recognition/ocr_service.h"
#include "core/record/record_duplicate_check.h"
#include "core/ui/failure_text.h"

#include <QHash>
#include <chrono>

namespace {

const QString kAiLogger = QStringLiteral("ai");
const QString kAiChatInputRecognizePath = QStringLiteral("/mosstally/ai/recognize");
const QString kAiChatInputRecordSavePath = QStringLiteral("/mosstally/record/save");

const QString kNoRecordText = QStringLiteral("未从图片中识别到有效的消费信息");
const QString kRecognizeFailedText = QStringLiteral("网络异常，图片识别失败");

QString aiChatInputTwoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

AiChatInput::AiChatInput(AiConversation& conversation, LoginManager& login, QObject* parent)
    : QObject(parent), conversation_(conversation), login_(login) {}

QString AiChatInput::phone() const {
    return login_.session() ? login_.session()->phone : QString();
}

QString AiChatInput::currentLedgerName() const {
    return conversation_.currentLedgerName();
}

// ---- the mode ----

QCoro::Task<> AiChatInput::loadSendMode() {
    // The stored mode may arrive after the user has already toggled. modeSwitched_ then keeps the
    // user's choice, and the loaded value is dropped.
    auto alive = lifeGuard(this);
    const AiSendMode mode = co_await loadAiSendMode();
    if (!alive) co_return;
    modeLoaded_ = true;
    if (modeSwitched_ || mode == sendMode_) co_return;
    sendMode_ = mode;
    emit changed();
}

// The new mode takes effect and is announced before it is saved, so the screen does not wait for
// storage; the tip follows once the save has ended. Ignored while busy, so the mode cannot change
// under running work.
QCoro::Task<> AiChatInput::toggleSendMode() {
    if (isBusy()) co_return;
    auto alive = lifeGuard(this);
    const AiSendMode next = sendMode_ == AiSendMode::automatic ? AiSendMode::manual : AiSendMode::automatic;
    sendMode_ = next;
    modeSwitched_ = true;
    modeLoaded_ = true;
    emit changed();
    co_await saveAiSendMode(next);
    if (!alive) co_return;
    emit tipShown(next == AiSendMode::manual
                      ? QStringLiteral("已切换为手动发送：可一次选多张图片或录多段语音，点发送后一起处理")
                      : QStringLiteral("已切换为自动发送：选好图片或录完语音后立即处理"));
}

// ---- the queue ----

void AiChatInput::enqueuePending(AiPendingItem item) {
    pendingQueue_.append(std::move(item));
    emit changed();
}

void AiChatInput::enqueuePendingText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    enqueuePending({.kind = AiPendingKind::text, .path = QString(), .durationSeconds = 0, .text = trimmed});
}

void AiChatInput::enqueuePictures(const QStringList& paths) {
    if (paths.isEmpty()) return;
    for (const QString& path : paths)
        pendingQueue_.append(
            {.kind = AiPendingKind::image, .path = path, .durationSeconds = 0, .text = QString()});
    emit changed();
}

// An index outside the queue is ignored, for instance one from a view drawn before the queue was
// taken.
void AiChatInput::removePendingAt(int index) {
    if (index < 0 || index >= pendingQueue_.size()) return;
    pendingQueue_.removeAt(index);
    emit changed();
}

// Moves the queue out and leaves it empty in one step, so the same items cannot be taken twice; an
// empty queue emits no change.
QList<AiPendingItem> AiChatInput::takePendingQueue() {
    QList<AiPendingItem> taken = std::exchange(pendingQueue_, {});
    if (!taken.isEmpty()) emit changed();
    return taken;
}

// ---- the gestures ----

QString AiChatInput::handleGesture(AiSendGesture gesture, const QString& typed) {
    const AiSendActions actions = aiSendActions(gesture, sendMode_, pendingQueue_.isEmpty(), typed, isBusy());
    QString keep = typed;
    if (actions.toggleMode) spawn(toggleSendMode(), QStringLiteral("AI 页"));
    if (actions.enqueueText) {
        enqueuePendingText(typed);
        keep.clear();
        emit tipShown(QStringLiteral("已加入 1 条文字，点发送后一起处理"));
    }
    if (actions.runBatch) {
        if (batchRunner_) {
            // The object and the runner are passed as parameters because a coroutine copies those
            // into its own frame, while captures would die with the temporary lambda at its first
            // suspension. The copied runner also stays usable if the member is replaced during the
            // run.
            spawn(
                [](AiChatInput* self, BatchRunner runner) -> QCoro::Task<> {
                    auto alive = lifeGuard(self);
                    self->beginBusy();
                    try {
                        co_await runner();
                    } catch (...) {
                        // Busy is released on failure as well, or the input would stay locked; the
                        // exception is then passed on to spawn.
                        if (alive) self->endBusy();
                        throw;
                    }
                    if (alive) self->endBusy();
                }(this, batchRunner_),
                QStringLiteral("AI 页"));
        } else {
            Logger::logWarn(QStringLiteral("AI 批量处理尚未接入，队列保留"), {.logger = kAiLogger});
        }
    }
    if (actions.sendText) {
        keep.clear();
        spawn(conversation_.sendUserMessage(typed.trimmed()), QStringLiteral("AI 页"));
    }
    return keep;
}

// ---- busy ----

bool AiChatInput::isBusy() const {
    return busyCount_ > 0 || conversation_.isLoading();
}

void AiChatInput::beginBusy() {
    ++busyCount_;
    emit changed();
}

void AiChatInput::endBusy() {
    // Held at 0, since a negative count would swallow a later beginBusy and make running work look
    // idle.
    busyCount_ = std::max(0, busyCount_ - 1);
    emit changed();
}

// ---- pictures ----

void AiChatInput::pickedPictures(const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (sendMode_ == AiSendMode::manual) {
        enqueuePictures(paths);
        return;
    }
    QList<quint64> ids;
    // All pictures are added to a copy that replaces the list once, so the conversation changes in
    // one step instead of once per picture. The ids are noted before each message is moved away,
    // in the order of the paths.
    QList<AiChatMessage> messages = conversation_.messages();
    for (const QString& path : paths) {
        AiChatMessage message(QString(), QStringLiteral("user"), {.imagePath = path});
        ids.append(message.id);
        messages.append(std::move(message));
    }
    conversation_.replaceMessages(std::move(messages));
    conversation_.saveToCache();
    emit conversation_.scrollToBottomRequested();
    // All at once: each has its own request and its reply is handled when it comes.
    for (qsizetype i = 0; i < paths.size(); ++i)
        spawn(recognizeAndUpload(paths.at(i), ids.at(i)), QStringLiteral("AI 页"));
}

// Recognises one picture, from its text where the device could read any, otherwise by uploading
// the picture itself. The counts go up before the first await, so pictures started together are
// all counted before one of them can finish. Once the object is gone it returns without lowering
// them, as they went with it.
QCoro::Task<> AiChatInput::recognizeAndUpload(QString path, quint64 messageId) {
    auto alive = lifeGuard(this);
    ++recognizingCount_;
    beginBusy();
    bool replied = false;
    try {
        const OcrResult local = co_await OcrService::recognize(path);
        if (!alive) co_return;
        const auto [ledger, ledgerType] = conversation_.ledgerPayload();
        const std::optional<qint64> sharedId = login_.sharedLedgerIdOf(ledger);
        HttpReply reply;
        if (local.hasText()) {
            Logger::logInfo(
                QStringLiteral("本地OCR识别成功，发送后端 AI 分析（%1 行）").arg(local.lines.size()),
                {.logger = kAiLogger});
            Json body = Json::object();
            body["phone"] = json::str(phone());
            body["text"] = json::str(local.text);
            body["ledger"] = json::str(ledger);
            body["ledger_type"] = json::str(ledgerType);
            if (sharedId) body["ledger_id"] = *sharedId;
            reply = co_await HttpService::post(kAiChatInputRecognizePath, std::move(body),
                                               {.timeout = recognizeTimeout_});
        } else {
            Logger::logWarn(
                QStringLiteral("本地OCR识别失败或未识别到文字，回退调用后端识图接口（API #20 原图模式）"),
                {.logger = kAiLogger});
            QList<QPair<QString, QString>> fields{{QStringLiteral("phone"), phone()},
                                                  {QStringLiteral("ledger"), ledger},
                                                  {QStringLiteral("ledger_type"), ledgerType}};
            // A shared ledger goes by its id as well: its name may equal one of the user's own.
            if (sharedId) fields.append({QStringLiteral("ledger_id"), QString::number(*sharedId)});
            reply =
                co_await HttpService::uploadFile(kAiChatInputRecognizePath, fields, QStringLiteral("image"),
                                                 path, {.timeout = recognizeTimeout_});
        }
        if (!alive) co_return;
        // Separates the two kinds of failure for the handler below: before this point the message
        // is marked for a retry, after it the user just sees the error.
        replied = true;
        // A body that is no valid JSON is passed on as a null value, so it takes the same path as
        // other replies instead of throwing here.
        const std::optional<Json> body = json::parse(reply.body);
        co_await handleRecognizeReply(aiReadRecognizeReply(body.value_or(Json()), path));
        if (!alive) co_return;
        // The message is looked up afresh by its id, since it may have been removed while the
        // request ran.
        if (const AiChatMessage* m = conversation_.message(messageId); m && m->imageRetry)
            conversation_.setImageRetry(messageId, false);
    } catch (const std::exception& e) {
        if (!alive) co_return;
        Logger::logWarn(QStringLiteral("AI 图片识别失败"), {.error = errorText(e), .logger = kAiLogger});
        // Only a failure before a reply came can be retried: the same reply would fail again.
        if (!replied) conversation_.setImageRetry(messageId, true);
        emit errorShown(kRecognizeFailedText);
    }
    // Lowered before the table is asked for, because maybeShowRecognizeConfirm opens nothing while
    // a recognition is counted. With two pictures the first to end brings the count from 2 to 1
    // and shows nothing; the second brings it to 0 and opens one table with the rows of both.
    recognizingCount_ = std::max(0, recognizingCount_ - 1);
    endBusy();
    emit conversation_.scrollToBottomRequested();
    spawn(maybeShowRecognizeConfirm(), QStringLiteral("AI 页"));
}

// Code 1000 is the success code. Any other code puts the reply's message into the chat, or without
// one shows the table text for the code as an error. A success without rows is reported as an
// error too and adds nothing to the chat.
QCoro::Task<> AiChatInput::handleRecognizeReply(AiRecognizeReply reply) {
    if (reply.code != 1000) {
        if (!reply.message.isEmpty()) {
            conversation_.append(AiChatMessage(reply.message, QStringLiteral("assistant")));
            conversation_.saveToCache();
            emit conversation_.scrollToBottomRequested();
        } else {
            const int code = int(reply.code);
            emit errorShown(ErrorCode::contains(code) ? ErrorCode::getMessage(code)
                                                      : QStringLiteral("识别失败"));
        }
        co_return;
    }
    if (reply.rows.isEmpty()) {
        emit errorShown(kNoRecordText);
        co_return;
    }
    recognizedItems_.append(reply.rows);
    emit changed();
    conversation_.append(
        AiChatMessage(aiRecognizedChatText(reply.rows), QStringLiteral("assistant"), {.isAi = reply.isAi}));
    conversation_.saveToCache();
    emit conversation_.scrollToBottomRequested();
    // Opens nothing while this recognition is counted; the call at its end does.
    spawn(maybeShowRecognizeConfirm(), QStringLiteral("AI 页"));
}

QCoro::Task<> AiChatInput::retryImageRecognition(quint64 messageId) {
    const AiChatMessage* m = conversation_.message(messageId);
    if (!m || !m->imagePath || m->imagePath->isEmpty() || isBusy()) co_return;
    // The path is copied before the message is changed, because the pointer leads into the
    // conversation's list and must not be relied on after that or across the await.
    const QString path = *m->imagePath;
    conversation_.setImageRetry(messageId, false);
    co_await recognizeAndUpload(path, messageId);
}

// ---- the confirm table and saving ----

void AiChatInput::addRecognizedItems(const QList<RecognizedInfo>& rows) {
    if (rows.isEmpty()) return;
    recognizedItems_.append(rows);
    emit changed();
}

// Can be called at any time: it does nothing while the tab is hidden, a picture is still being
// recognised, a table is open or no rows wait. Callers therefore need not check first.
QCoro::Task<> AiChatInput::maybeShowRecognizeConfirm() {
    if (!isShown() || recognizingCount_ >= 1 || confirmShowing_ || recognizedItems_.isEmpty()) co_return;
    co_await showAllRecognizedItems();
}

QCoro::Task<> AiChatInput::showAllRecognizedItems() {
    if (confirmShowing_) co_return;
    // Set before the first await, so a second call made while the table is open returns at once.
    // Each path on which the object survives clears it again.
    confirmShowing_ = true;
    auto alive = lifeGuard(this);
    const QList<RecognizedInfo> rows = recognizedItems_;
    if (rows.isEmpty() || !confirmTable_) {
        confirmShowing_ = false;
        emit changed();
        co_return;
    }
    // The ids are taken from the copy given to the table, not from recognizedItems_, which can
    // grow while the table is open. They later tell this table's rows from the late ones.
    QSet<QString> shownIds;
    for (const RecognizedInfo& row : rows) shownIds.insert(row.clientRequestId);
    const std::optional<LoginSession>& session = login_.session();
    AiConfirmRequest request;
    // Shared with the table, so edits made in place can be read here afterwards when the outcome
    // brings no list of its own.
    request.rows = std::make_shared<QList<RecognizedInfo>>(rows);
    request.phone = phone();
    request.ledger = currentLedgerName();
    request.currentLedgerId = session ? session->currentLedgerId : std::nullopt;
    request.currentLedgerShared = session && session->currentLedgerShared;
    request.filePath = aiFirstAttachmentPathOf(rows);
    bool lateRows = false;
    try {
        const std::optional<RecognizeConfirmOutcome> outcome = co_await confirmTable_(request);
        if (!alive) co_return;
        // No outcome at all counts as a cancel, just like one that is not confirmed.
        if (!outcome || !outcome->confirmed) {
            recognizedItems_.clear();
            emit changed();
        } else {
            // The table edits its rows in place; the waiting rows take the edits, so a cancelled
            // duplicate warning leaves them as the user corrected them.
            const QList<RecognizedInfo> edited = outcome->items ? *outcome->items : *request.rows;
            for (RecognizedInfo& waiting : recognizedItems_)
                for (const RecognizedInfo& row : edited)
                    if (row.clientRequestId == waiting.clientRequestId) waiting = row;
            // False means that nothing was saved and the rows stay waiting, as after a refused
            // duplicate warning; true means the save ran to its end.
            const bool ended = co_await confirmRecognition(outcome->fundSubjectCode, edited, outcome->ledger,
                                                           outcome->uploadScreenshot, outcome->ledgerId);
            if (!alive) co_return;
            if (ended) {
                // Every row of this table leaves, those deleted in it too; rows recognised while
                // it was saved wait for the next table.
                recognizedItems_.removeIf(
                    [&](const RecognizedInfo& r) { return shownIds.contains(r.clientRequestId); });
                emit changed();
                lateRows = !recognizedItems_.isEmpty();
            }
        }
    } catch (const std::exception& e) {
        if (alive)
            Logger::logWarn(QStringLiteral("AI 识别确认失败"), {.error = errorText(e), .logger = kAiLogger});
    }
    if (!alive) co_return;
    // Also reached after an exception, so a failed table does not block later ones. It must come
    // before the spawn below, which would otherwise find the table still marked as open and do
    // nothing.
    confirmShowing_ = false;
    emit changed();
    if (lateRows) spawn(maybeShowRecognizeConfirm(), QStringLiteral("AI 页"));
}

// Saves the confirmed rows in fixed steps: duplicate question, choice of ledger, one request per
// row, screenshots, voucher drafts, then a summary in the chat. The later steps need the record
// ids from the saving. Returns true once it has run through, even if each row was refused; false
// for no rows, a declined duplicate question or a destroyed object.
QCoro::Task<bool> AiChatInput::confirmRecognition(QString fundSubjectCode, QList<RecognizedInfo> rows,
                                                  QString ledger, bool uploadScreenshot,
                                                  std::optional<qint64> ledgerId) {
    if (rows.isEmpty()) co_return false;
    auto alive = lifeGuard(this);
    const QString phone = this->phone();

    // Built from all rows in their order, so the indexes found refer to the same positions when
    // the notice text is made.
    QList<RecordDupCandidate> candidates;
    for (const RecognizedInfo& row : rows)
        candidates.append({row.category, row.amount, row.isExpense, row.date,
                           row.sourceAttachmentPath.value_or(QString())});
    const QList<int> duplicates = acctDuplicateIndexes(candidates);
    if (!duplicates.isEmpty()) {
        std::optional<bool> answer;
        if (duplicateQuestion_)
            answer = co_await duplicateQuestion_(acctDuplicateNoticeText(candidates, duplicates));
        if (!alive) co_return false;
        // Anything but a clear yes stops the save, including an empty answer or no question
        // handler being set.
        if (answer != true) {
            emit errorShown(QStringLiteral("已取消保存，请删掉重复的条目后再确认"));
            co_return false;
        }
    }

    ledger = ledger.trimmed();
    // The table's id goes with the name it was chosen under, never with a fallback name.
    if (ledger.isEmpty()) ledgerId.reset();
    // A blank choice falls back to the current ledger. "全部" stands for all ledgers and is no place
    // to save a record, so it becomes the default ledger, as does a name that is still empty.
    if (ledger.isEmpty()) ledger = currentLedgerName();
    if (ledger.isEmpty() || ledger == u"全部") ledger = LoginSession::kDefaultLedger;
    const bool business = LedgerTypeStore::isBusiness(phone, acctNormalizeLedgerName(ledger));
    // A shared ledger goes by its id, whichever ledger is current: its name may be one of the
    // user's own, or none of them.
    const std::optional<qint64> sharedId =
        ledgerId && *ledgerId > 0 ? ledgerId : login_.sharedLedgerIdOf(ledger);

    // A stored row whose id could be read, with the date actually sent, which may be today's where
    // the row had none. The drafts are made from these, so record and voucher carry the same date.
    struct Saved {
        qint64 id;
        RecognizedInfo row;
        QString date;
    };
    int savedCount = 0;
    QStringList lines;
    QList<AiSourcePair> pairs;
    QList<Saved> saved;
    QStringList refusals;
    QSet<QString> tableIds;
    for (const RecognizedInfo& row : rows) tableIds.insert(row.clientRequestId);
    for (const RecognizedInfo& row : rows) {
        // A row without a category or with an amount of 0 or less is not posted and gets no line
        // in the summary.
        if (row.category.trimmed().isEmpty() || row.amount <= 0) continue;
        // Date and time are filled in separately: a row with a date but no time keeps its date and
        // takes the current time, at five past nine "09:05".
        const QDateTime now = Clock::instance().now();
        const QString date = row.date.isEmpty() ? now.toString(QStringLiteral("yyyy-MM-dd")) : row.date;
        const QString time = row.time.isEmpty() ? aiChatInputTwoDigits(now.time().hour()) + u':' +
                                                      aiChatInputTwoDigits(now.time().minute())
                                                : row.time;
        Json body = Json::object();
        body["phone"] = json::str(phone);
        body["category"] = json::str(row.category);
        body["amount"] = double(row.amount);
        body["description"] = json::str(row.description);
        body["is_expense"] = row.isExpense;
        body["is_posted"] = true;
        body["ledger"] = json::str(ledger);
        body["ledger_type"] = business ? "business" : "personal";
        body["record_date"] = json::str(date);
        body["record_time"] = json::str(time);
        body["client_request_id"] = json::str(row.clientRequestId);
        if (sharedId) body["ledger_id"] = *sharedId;
        ServiceCallOptions options;
        options.reading.successFlagCounts = false;
        const ServiceResult result =
            co_await callService(ServiceMethod::post, kAiChatInputRecordSavePath, std::move(body), options);
        if (!alive) co_return false;
        if (result.isOk() && result.code == 1000) {
            // Stored: counted even when the id cannot be read, so that no retry stores it twice.
            ++savedCount;
            lines << QStringLiteral("✅ ") +
                         (row.isExpense ? QStringLiteral("支出") : QStringLiteral("收入")) +
                         QStringLiteral(" ¥") + formatFixed(row.amount, 2) + QStringLiteral("（") +
                         row.category + QStringLiteral("）");
            // Screenshots and drafts refer to a record by its id, so a row without a usable one is
            // counted as saved but left out of both.
            if (const std::optional<qint64> id = json::integer(json::member(result.data, "id"));
                id && *id > 0) {
                pairs.append({row.sourceAttachmentPath.value_or(QString()), *id});
                saved.append({*id, row, date});
            }
        } else if (!result.answered()) {
            lines << QStringLiteral("❌ ") + row.category + QStringLiteral(" 记账失败");
        } else {
            // A refusal (the service's, or the local one of a read-only shared ledger): its own text,
            // such as a share withdrawn or turned read-only while the table was open.
            const QString refusal = refusalText(result.code, result.message, kRecordWriteFailures);
            refusals << refusal;
            lines << aiRefusedRowLine(row.category, refusal);
        }
    }

    if (uploadScreenshot && !pairs.isEmpty()) {
        // Each group is one picture with the ids of its records, so a receipt that gave several
        // rows is uploaded once and bound to all of them.
        const QList<QPair<QString, QList<qint64>>> groups = acctGroupRecordIdsBySourceAttachment(pairs);
        QHash<QString, QString> names;
        QHash<QString, QDateTime> times;
        // Rows from one picture may differ in name or time: the first non-blank name wins, and the
        // first time that can be parsed from a row with a name. A picture missing from either map
        // is uploaded without that value.
        for (const RecognizedInfo& row : rows) {
            const QString path = row.sourceAttachmentPath.value_or(QString()).trimmed();
            if (path.isEmpty() || row.attachmentName.trimmed().isEmpty()) continue;
            if (!names.contains(path)) names.insert(path, row.attachmentName.trimmed());
            if (!times.contains(path))
                if (const std::optional<QDateTime> at = acctParseImageTime(row.date, row.time))
                    times.insert(path, *at);
        }
        bool uploadFailed = false;
        int unbound = 0;
        for (const auto& [path, ids] : groups) {
            const AutoBookkeepingManager::ScreenshotBinding binding =
                co_await AutoBookkeepingManager::instance().uploadScreenshotAndBindRecords(
                    path, ids, times.contains(path) ? std::optional(times.value(path)) : std::nullopt,
                    names.contains(path) ? std::optional(names.value(path)) : std::nullopt);
            if (!alive) co_return false;
            if (!binding.uploaded) uploadFailed = true;
            // Adds up what was not bound over all pictures: 3 records with 2 bound adds 1.
            unbound += binding.total - binding.bound;
        }
        // One notice at most, with the failed upload first, since records can also stay unbound
        // because their picture never arrived.
        if (uploadFailed)
            emit errorShown(QStringLiteral("账单已保存，但截图上传失败，可在记录详情中手动补传附件"));
        else if (unbound > 0)
            emit errorShown(QStringLiteral("截图已上传，但 %1 条流水未绑定成功，可在记录详情中手动补传附件")
                                .arg(unbound));
    }

    // Awaited before the ledger is classified below, because the type decides whether drafts are
    // made at all.
    co_await LedgerTypeStore::ensureLoaded(phone);
    if (!alive) co_return false;

    int drafts = 0;
    QString periodText;
    bool periodClosed = false;
    // Only a business ledger gets voucher drafts. They are made one after another from the stored
    // records, and a record for which none results stays saved.
    if (acctEntryLedgerOf(ledger, phone).isBusiness()) {
        for (const Saved& s : saved) {
            AcctRecordDraftRequest request;
            // An amount that cannot be converted to Money goes into the request as zero.
            request.amount = Money::fromDouble(s.row.amount).value_or(Money());
            request.category = s.row.category;
            request.description = s.row.description;
            request.fundSubjectCode = fundSubjectCode;
            request.isExpense = s.row.isExpense;
            request.ledgerId = sharedId;
            request.ledgerName = ledger;
            request.phone = phone;
            request.recordId = s.id;
            request.voucherDate = s.date;
            const std::optional<AcctRecordDraftOutcome> outcome =
                co_await AcctRecordDraftService::generateForLedgerName(request);
            if (!alive) co_return false;
            if (!outcome) continue;
            if (outcome->status == AcctRecordDraftStatus::created ||
                outcome->status == AcctRecordDraftStatus::refreshed) {
                ++drafts;
                // The summary names one period, that of the first draft: "2024-05-17" gives
                // "2024-05" to the formatter. A date shorter than seven characters is shown as it
                // is.
                if (periodText.isEmpty()) {
                    const QString day = s.date.trimmed();
                    periodText = day.size() >= 7 ? acctFormatPeriodText(day.left(7)) : day;
                }
            } else if (outcome->status == AcctRecordDraftStatus::periodClosed) {
                periodClosed = true;
            }
        }
        // Told once after the loop, however many records fell into a closed period.
        if (periodClosed && isShown())
            emit errorShown(
                QStringLiteral("账单已保存，但该月已结账、没有生成凭证草稿；请把流水日期改到未结账期间"));
    }

    // Only the rows of this table leave: rows recognised meanwhile wait for the next one.
    recognizedItems_.removeIf([&](const RecognizedInfo& r) { return tableIds.contains(r.clientRequestId); });
    emit changed();
    // Appended even when nothing was saved, so the chat records the refusals and failures of this
    // table as well.
    conversation_.append(AiChatMessage(aiSaveResultText(savedCount, lines, drafts, periodText, refusals),
                                       QStringLiteral("assistant")));
    conversation_.saveToCache();
    emit conversation_.scrollToBottomRequested();
    co_return true;
}
