/*
 * Accepts screenshots from the native host, queues them for recognition and keeps the bookkeeping
 * state on disk between runs. init() loads the state first, then installs the channel handler,
 * then takes in leftover captures. A capture travels from onMethodCall or takeLeftoverCaptures to
 * processScreenshotFile, which lists it in state_, saves, and runs processQueue if a session is
 * signed in; otherwise bindSession starts the queue later. The coroutines share state_ and can
 * interleave at a co_await, so saveState writes a snapshot and a SerialGate keeps those writes in
 * order. Hotkey, capture and window requests go the other way, over the same channel.
 */
#include "core/recognition/auto_bookkeeping_manager.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/clock.h"
#include "base/log_names.h"
#include "base/logger.h"
#include "base/serial_gate.h"
#include "base/spawn.h"
#include "base/test_reset.h"
#include "core/foundation/session/login_manager.h"
#include "core/ledger/ledger_type_store.h"
#include "core/recognition/desktop_hotkey.h"
#include "platform/native_host.h"
#include "platform/platform_channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString& kAutoBookkeepingManagerLogger = log_names::kAuto;

PlatformChannel& autoBookkeepingManagerChannel() {
    return PlatformChannel::named(PlatformChannel::kAutoBookkeeping);
}

// ---- strict reading of the host's arguments: a typed key holding another type fails the call ----

QVariantMap mapOf(const QVariant& value) {
    // Anything but a map becomes an empty map, so a call without usable arguments reads as one
    // whose keys are all absent and gets the defaults instead of an error.
    return value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
}

// A missing key, an invalid value and a null value count as the same thing. The typed readers
// below return their default for these and throw only for a value that is present with another
// type.
bool absent(const QVariantMap& map, const QString& key) {
    const auto it = map.constFind(key);
    return it == map.constEnd() || !it->isValid() || it->isNull();
}

[[noreturn]] void wrongArgument(const QString& key, const QString& expected) {
    throw FormatError(QStringLiteral("参数 %1 不是%2").arg(key, expected));
}

QString stringArg(const QVariantMap& map, const QString& key) {
    if (absent(map, key)) return QString();
    // The key is known to exist here. The const operator[] of QMap returns a copy, and binding it
    // to a const reference keeps that copy alive to the end of the function.
    const QVariant& v = map[key];
    if (v.typeId() != QMetaType::QString) wrongArgument(key, QStringLiteral("文本"));
    return v.toString();
}

bool boolArg(const QVariantMap& map, const QString& key) {
    if (absent(map, key)) return false;
    const QVariant& v = map[key];
    // The type is compared before toBool() because QVariant would convert: the text "no" would
    // come out as true.
    if (v.typeId() != QMetaType::Bool) wrongArgument(key, QStringLiteral("布尔值"));
    return v.toBool();
}

QVariantList listArg(const QVariantMap& map, const QString& key) {
    if (absent(map, key)) return {};
    const QVariant& v = map[key];
    // A QStringList has its own meta type and would fail the check below, so it is widened to a
    // QVariantList first. The items' own types are not checked here; callers convert or filter
    // them.
    if (v.typeId() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : v.toStringList()) out << s;
        return out;
    }
    if (v.typeId() != QMetaType::QVariantList) wrongArgument(key, QStringLiteral("列表"));
    return v.toList();
}

// "The text form" of a channel value, as JSON would give it.
QString autoBookkeepingManagerTextOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return QString();
    if (value.typeId() == QMetaType::QString) return value.toString();
    const std::optional<Json> j = json::fromVariant(value);
    // A value with no JSON form falls back to QVariant's own conversion, which gives an empty
    // string for types it cannot turn into text.
    return j ? json::text(*j) : value.toString();
}

QStringList textList(const QVariantList& items) {
    QStringList out;
    for (const QVariant& v : items) out << autoBookkeepingManagerTextOf(v);
    return out;
}

// Only a real boolean true counts as agreement. An empty reply, a number or the text "true" all
// read as refusal.
bool boolReply(const QVariant& reply) {
    return reply.typeId() == QMetaType::Bool && reply.toBool();
}

// Moves `path` to the end of `list`; drops the oldest beyond `cap`.
void moveToEnd(QStringList& list, const QString& path, int cap) {
    // Removing earlier occurrences first keeps each path unique and makes the list run from oldest
    // to newest. With a cap of 5, adding f to a,b,c,d,e leaves b,c,d,e,f; adding b instead leaves
    // a,c,d,e,b and drops nothing.
    list.removeAll(path);
    list.append(path);
    while (list.size() > cap) list.removeFirst();
}

}  // namespace

// Reported by desktopHotkey() while none is stored, and tried right after the stored one when a
// blank hotkey is enabled. It must stay readable by parseDesktopHotkey, or that attempt is
// skipped.
const QString AutoBookkeepingManager::kDefaultHotkey = QStringLiteral("Ctrl+Alt+A");

AutoBookkeepingManager::AutoBookkeepingManager()
    : saveChain_(std::make_shared<SerialGate>()), confirmations_(std::make_shared<SerialGate>()) {}

AutoBookkeepingManager& AutoBookkeepingManager::instance() {
    // Allocated once and never deleted, so the channel handler and coroutines still pending at
    // exit do not meet a destroyed object.
    static AutoBookkeepingManager* manager = new AutoBookkeepingManager();
    return *manager;
}

// Puts the members back to their starting values by hand, so a new field that carries state has to
// be added here too. The channel handler installed by init() is not removed; it looks up the
// instance on each call.
void AutoBookkeepingManager::resetForTesting() {
    AutoBookkeepingManager& m = instance();
    m.state_ = AutoBookkeepingState();
    m.initialized_ = false;
    m.foreground_ = true;
    m.processing_ = false;
    m.session_ = nullptr;
    m.batchShowHandler_ = nullptr;
    m.messageHandler = nullptr;
    // A fresh gate rather than a reused one: a write still waiting from an earlier test holds the
    // old gate through its own shared_ptr and cannot block the next test.
    m.saveChain_ = std::make_shared<SerialGate>();
    // Clearing the path makes the next load or write resolve it again, which matters when the
    // documents folder changes between tests.
    m.stateFile_.reset();
    m.incomingCaptures_.clear();
    m.pendingFundSubjectCode_.clear();
    m.uploadPerRecord_ = false;
    m.uploadAfterBatch_ = false;
    m.pendingVoucherDrafts_.clear();
    m.submittingIds_.clear();
    m.categoryCache_.clear();
    m.confirmations_ = std::make_shared<SerialGate>();
    m.lastRecognitionMicros_ = 0;
}

QCoro::Task<bool> AutoBookkeepingManager::isHeadlessLaunchRequested() {
    co_return false;
}

QCoro::Task<std::optional<bool>> AutoBookkeepingManager::isIgnoringBatteryOptimizations() {
    co_return std::nullopt;
}

QCoro::Task<> AutoBookkeepingManager::openAppStartManager() {
    co_return;
}
QCoro::Task<> AutoBookkeepingManager::drainCaptureFiles() {
    co_return;
}
void AutoBookkeepingManager::syncService() {}

bool AutoBookkeepingManager::isSignedIn() const {
    // Tests the bound manager, then its login session, then the flag, so each pointer is checked
    // before use. switchLedgerFromBubble relies on this before it reads session().
    return session_ && session_->session() && session_->session()->isLoggedIn;
}

// ---- state file ----

QString AutoBookkeepingManager::stateFilePath() {
    return AppPaths::instance().documentsDir() + QStringLiteral("/auto_bookkeeping/state.json");
}

QCoro::Task<> AutoBookkeepingManager::loadState() {
    const QString path = stateFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    stateFile_ = path;
    // A first run has no file, which is no error: state_ keeps its defaults and nothing is logged.
    if (!QFileInfo::exists(path)) co_return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
        const std::optional<Json> parsed = json::parse(file.readAll());
        if (!parsed) throw FormatError(QStringLiteral("不是有效的 JSON"));
        state_ = AutoBookkeepingState::fromJson(*parsed, Clock::instance().now());
    } catch (const std::exception& e) {
        // A file that cannot be read or parsed costs the saved state, not the start. The file
        // itself is left alone here and is replaced by the next successful save.
        state_ = AutoBookkeepingState();
        Logger::logWarn(QStringLiteral("自动记账状态解析失败：") + errorText(e),
                        {.logger = kAutoBookkeepingManagerLogger});
    }
}

QCoro::Task<> AutoBookkeepingManager::saveState() {
    // The snapshot is taken now, at the call; the write waits for its turn.
    return writeState(json::dumpBytes(state_.toJson()));
}

QCoro::Task<> AutoBookkeepingManager::writeState(QByteArray snapshot) {
    // The local shared_ptr keeps this gate alive while the write waits, even if resetForTesting
    // swaps the member meanwhile.
    const std::shared_ptr<SerialGate> chain = saveChain_;
    // Held until the coroutine ends, so the next writer starts only after this one has committed
    // or failed.
    const SerialGate::Hold hold = co_await chain->acquire();
    try {
        // Covers a save made before loadState has run; otherwise the path is already resolved and
        // its folder made.
        if (!stateFile_) {
            stateFile_ = stateFilePath();
            QDir().mkpath(QFileInfo(*stateFile_).absolutePath());
        }
        // Written beside and renamed over, so that the old or the new state always survives.
        QSaveFile file(*stateFile_);
        if (!file.open(QIODevice::WriteOnly)) throw AppError(file.errorString());
        // A short write counts as failure. Leaving before commit() makes QSaveFile discard its
        // temporary file, so the previous state file stays whole.
        if (file.write(snapshot) != snapshot.size()) throw AppError(file.errorString());
        if (!file.commit()) throw AppError(file.errorString());
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("自动记账状态保存失败：") + errorText(e),
                        {.logger = kAutoBookkeepingManagerLogger});
    }
}

// ---- start, session, foreground ----

QCoro::Task<> AutoBookkeepingManager::init() {
    if (initialized_) co_return;
    // Set before the first co_await, so a second call arriving while the state is still loading
    // returns at once instead of loading twice. That second call does not wait for the first to
    // finish.
    initialized_ = true;
    try {
        co_await loadState();
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("自动记账状态加载失败：") + errorText(e),
                        {.logger = kAutoBookkeepingManagerLogger});
    }
    // Installed only after loading: a capture accepted earlier would be added to state_ and then
    // lost when loadState replaces it.
    autoBookkeepingManagerChannel().setMethodCallHandler(
        [](const QString& method, const QVariant& arguments) {
            return AutoBookkeepingManager::instance().onMethodCall(method, arguments);
        });
    try {
        co_await takeLeftoverCaptures();
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("自动记账截屏文件补捞不可用：") + errorText(e),
                        {.logger = kAutoBookkeepingManagerLogger});
    }
}

QCoro::Task<> AutoBookkeepingManager::takeLeftoverCaptures() {
    const QVariant reply =
        co_await autoBookkeepingManagerChannel().invokeMethod(QStringLiteral("takeCaptureFiles"));
    QStringList files;
    // No reply means no leftovers. A reply of some other type is an error, which init() logs.
    if (reply.isValid() && !reply.isNull()) {
        if (reply.typeId() == QMetaType::QStringList) {
            files = reply.toStringList();
        } else if (reply.typeId() == QMetaType::QVariantList) {
            for (const QVariant& v : reply.toList()) files << autoBookkeepingManagerTextOf(v);
        } else {
            throw FormatError(QStringLiteral("takeCaptureFiles 的回答不是列表"));
        }
    }
    // Taken in one after another: the later ones are still in use while the first is accepted.
    incomingCaptures_ = keepLatestCaptureFiles(files);
    while (!incomingCaptures_.isEmpty()) {
        const QString path = incomingCaptures_.first();
        co_await processScreenshotFile(path);
        // Removed only after the file has been accepted. Until then releaseUnusedCaptures, which
        // runs inside processScreenshotFile, has to see the path here or it could delete a capture
        // still waiting its turn.
        incomingCaptures_.removeOne(path);
    }
}

QStringList AutoBookkeepingManager::keepLatestCaptureFiles(const QStringList& paths) {
    if (paths.size() <= 2) return paths;
    const QString folder = QFileInfo(NativeHost::captureFolderPath()).canonicalFilePath();
    // Visits all but the last two. With five paths i runs over 0, 1 and 2, and mid(3) below
    // returns the fourth and fifth.
    for (qsizetype i = 0; i + 2 < paths.size(); ++i) {
        const QFileInfo info(paths[i]);
        // Only the host's own captures leave the disk; any other path is just dropped.
        if (folder.isEmpty() || info.isSymLink() || !info.isFile()) continue;
        // Both sides are canonical, so ".." parts and linked folders are resolved before
        // comparing. The added slash keeps a sibling such as "captures2" from matching the folder
        // "captures".
        if (!info.canonicalFilePath().startsWith(folder + u'/')) continue;
        QFile::remove(info.canonicalFilePath());
    }
    return paths.mid(paths.size() - 2);
}

void AutoBookkeepingManager::releaseUnusedCaptures() {
    // Gathers every list that may still need a file: queued, recently processed, not yet accepted,
    // and the sources of pending entries. A new place that remembers capture paths must be added
    // here, or its files disappear on the next cleanup.
    QStringList used = state_.screenshotFiles + state_.processedCaptureFiles + incomingCaptures_;
    for (const AutoBookkeepingTrigger& entry : state_.pending) used << entry.extraText("file_path");
    NativeHost::removeCapturesExcept(used);
}

void AutoBookkeepingManager::bindSession(LoginManager* session) {
    // Only a plain pointer is kept, so the owner must call unbindSession before the login manager
    // is destroyed. A manager that is not signed in is still bound, but starts neither the queue
    // nor the hotkey.
    session_ = session;
    if (!isSignedIn()) return;
    syncService();
    spawn(processQueue(), QStringLiteral("截图识别队列"));
    syncService();
    spawn(restoreDesktopHotkeyIfEnabled(), QStringLiteral("恢复全局快捷键"));
}

void AutoBookkeepingManager::unbindSession(bool loggedOut) {
    session_ = nullptr;
    if (loggedOut) spawn(openAppStartManager(), QStringLiteral("自启动管理"));
}

void AutoBookkeepingManager::setAppForeground(bool foreground) {
    if (foreground_ == foreground) return;
    // Updated before the signal, so a slot that asks isAppForeground() gets the new value.
    // Repeated reports of the same value return above and emit nothing.
    foreground_ = foreground;
    emit foregroundChanged(foreground);
    if (foreground) {
        spawn(processQueue(), QStringLiteral("截图识别队列"));
        syncService();
    }
}

void AutoBookkeepingManager::setBatchShowHandler(BatchShowHandler handler) {
    batchShowHandler_ = std::move(handler);
    // Passing an empty handler just uninstalls the current one and starts nothing.
    if (batchShowHandler_) spawn(processQueue(), QStringLiteral("截图识别队列"));
}

void AutoBookkeepingManager::notifyUserMessage(const QString&, const QString& body) {
    if (messageHandler) messageHandler(body);
}

// ---- the queue ----

QCoro::Task<> AutoBookkeepingManager::processScreenshotFile(QString path) {
    if (!QFileInfo::exists(path)) {
        notifyUserMessage(QStringLiteral("截图不存在"), QStringLiteral("截图文件不存在，请重新触发"));
        co_return;
    }
    // The host can report one capture twice, for example live and again as a leftover; the second
    // report stops here.
    if (state_.processedCaptureFiles.contains(path)) {
        Logger::logInfo(QStringLiteral("该截图已处理过，跳过重复补捞：") + path,
                        {.logger = kAutoBookkeepingManagerLogger});
        co_return;
    }
    const bool signedIn = isSignedIn();
    // Both lists change before the save, so the snapshot holds them and a repeated report during
    // the wait is already recognised. A path pushed out of the five queued ones usually stays
    // among the 50 processed, and so keeps its file and is not queued again.
    moveToEnd(state_.screenshotFiles, path, 5);
    moveToEnd(state_.processedCaptureFiles, path, 50);
    co_await saveState();
    // Runs after the save, so files are cleared away once the shortened lists have been handed to
    // disk, not before.
    releaseUnusedCaptures();
    if (signedIn) co_await processQueue();
}

// ---- hotkey, capture, window ----

QString AutoBookkeepingManager::desktopHotkey() const {
    return state_.desktopHotkey.isEmpty() ? kDefaultHotkey : state_.desktopHotkey;
}

QCoro::Task<std::optional<QString>> AutoBookkeepingManager::enableDesktopHotkeyCapture(QString hotkey) {
    QStringList candidates;
    if (!hotkey.trimmed().isEmpty()) {
        candidates << hotkey.trimmed();
    } else {
        // The stored hotkey goes first, so a choice that worked last time is kept when it can be
        // registered again. A hotkey given by the caller is tried alone, without fallbacks.
        if (!state_.desktopHotkey.isEmpty()) candidates << state_.desktopHotkey;
        candidates << kDefaultHotkey << QStringLiteral("Ctrl+Shift+A") << QStringLiteral("Ctrl+Alt+Q");
    }
    QString error = QStringLiteral("快捷键注册失败");
    for (const QString& candidate : candidates) {
        const std::optional<DesktopHotkey> parsed = parseDesktopHotkey(candidate);
        if (!parsed) {
            error = QStringLiteral("快捷键需要「至少一个修饰键 + 一个字母或数字」，例如 Ctrl+Alt+A");
            continue;
        }
        QStringList modifiers;
        for (const QString& m : parsed->modifiers) modifiers << m.toLower();
        try {
            const QVariant reply = co_await autoBookkeepingManagerChannel().invokeMethod(
                QStringLiteral("registerHotkey"),
                QVariantMap{{QStringLiteral("modifiers"), modifiers}, {QStringLiteral("key"), parsed->key}});
            // A refusal without an exception moves on to the next candidate and leaves the error
            // text as it was. The text returned in the end therefore comes from the last candidate
            // that set one, or is the general text above.
            if (!boolReply(reply)) continue;
            // The state changes only once the host has accepted. If a fallback won, it becomes the
            // stored hotkey and is tried first at the next restore.
            state_.desktopHotkeyEnabled = true;
            state_.desktopHotkey = formatDesktopHotkey(*parsed);
            co_await saveState();
            Logger::logInfo(QStringLiteral("快捷键记账已启用：") + state_.desktopHotkey,
                            {.logger = kAutoBookkeepingManagerLogger});
            co_return std::nullopt;
        } catch (const PlatformChannelError& e) {
            // A platform error carries the host's own message, which is shown unchanged; other
            // channel failures get a prefix to say what failed.
            if (e.kind() == PlatformErrorKind::platform)
                error = e.givenMessage().isEmpty() ? QStringLiteral("快捷键注册失败") : e.givenMessage();
            else
                error = QStringLiteral("快捷键注册失败：") + errorText(e);
        } catch (const std::exception& e) {
            error = QStringLiteral("快捷键注册失败：") + errorText(e);
        }
    }
    co_return error;
}

QCoro::Task<> AutoBookkeepingManager::restoreDesktopHotkeyIfEnabled() {
    if (!state_.desktopHotkeyEnabled) co_return;
    const std::optional<QString> error = co_await enableDesktopHotkeyCapture();
    if (!error)
        Logger::logInfo(QStringLiteral("已恢复全局快捷键：") + state_.desktopHotkey,
                        {.logger = kAutoBookkeepingManagerLogger});
    else
        Logger::logWarn(QStringLiteral("恢复全局快捷键失败：") + *error,
                        {.logger = kAutoBookkeepingManagerLogger});
}

QCoro::Task<> AutoBookkeepingManager::disableDesktopHotkeyCapture() {
    try {
        co_await autoBookkeepingManagerChannel().invokeMethod(QStringLiteral("unregisterHotkey"));
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("注销全局快捷键失败：") + errorText(e),
                        {.logger = kAutoBookkeepingManagerLogger});
    }
    // Cleared even when the host could not unregister, so the next start does not restore the
    // hotkey. The text in desktopHotkey stays, and enabling again with a blank argument tries it
    // first.
    state_.desktopHotkeyEnabled = false;
    co_await saveState();
}

QCoro::Task<bool> AutoBookkeepingManager::startDesktopCapture() {
    try {
        co_return boolReply(
            co_await autoBookkeepingManagerChannel().invokeMethod(QStringLiteral("startCapture")));
    } catch (const std::exception& e) {
        // A platform error's text is its message, or its code when it has none.
        Logger::logError(QStringLiteral("开始框选截屏失败：") + errorText(e),
                         {.logger = kAutoBookkeepingManagerLogger});
    }
    co_return false;
}

QCoro::Task<bool> AutoBookkeepingManager::showMainWindow() {
    try {
        co_return boolReply(
            co_await autoBookkeepingManagerChannel().invokeMethod(QStringLiteral("showMainWindow")));
    } catch (const std::exception& e) {
        Logger::logWarn(QStringLiteral("拉起主窗口失败：") + errorText(e),
                        {.logger = kAutoBookkeepingManagerLogger});
    }
    co_return false;
}

QCoro::Task<> AutoBookkeepingManager::setCaptureBubbleEnabled(bool enabled) {
    state_.captureBubbleEnabled = enabled;
    co_await saveState();
}

QCoro::Task<> AutoBookkeepingManager::setBackgroundGuardConfirmed() {
    state_.backgroundGuardConfirmed = true;
    co_await saveState();
}

// ---- the channel ----

QCoro::Task<QVariant> AutoBookkeepingManager::onMethodCall(QString method, QVariant arguments) {
    if (method == u"appForegrounded" || method == u"appBackgrounded") {
        setAppForeground(method == u"appForegrounded");
        co_return true;
    }
    if (method == u"captureResult" || method == u"openUrl") {
        const QVariantMap args = mapOf(arguments);
        // "file_path" wins whenever the key is present, even if its value is blank; "path" is read
        // only when it is missing.
        const QString key =
            args.contains(QStringLiteral("file_path")) ? QStringLiteral("file_path") : QStringLiteral("path");
        const QString path = autoBookkeepingManagerTextOf(args.value(key)).trimmed();
        // Spawned, not awaited, so the host gets its answer at once instead of waiting for the
        // save and the queue.
        if (!path.isEmpty()) spawn(processScreenshotFile(path), QStringLiteral("截图识别"));
        co_return true;
    }
    if (method == u"captureFailed") {
        const QString text = autoBookkeepingManagerTextOf(arguments).trimmed();
        notifyUserMessage(QStringLiteral("截屏失败"),
                          text.isEmpty() ? QStringLiteral("截屏失败，请重试") : text);
        co_return true;
    }
    if (method == u"confirmDirect") {
        const QVariantMap args = mapOf(arguments);
        ConfirmDirectRequest request;
        request.kind = stringArg(args, QStringLiteral("kind"));
        request.triggerIds = textList(listArg(args, QStringLiteral("trigger_ids")));
        // Entries that are not maps are skipped without an error, unlike a "rows" value that is
        // not a list.
        for (const QVariant& row : listArg(args, QStringLiteral("rows")))
            if (row.typeId() == QMetaType::QVariantMap) request.rows << row.toMap();
        request.ledger = stringArg(args, QStringLiteral("ledger"));
        request.uploadScreenshot = boolArg(args, QStringLiteral("upload_screenshot"));
        request.fundSubjectCode = stringArg(args, QStringLiteral("fund_subject_code"));
        // The native side gets the answer's keys it knows; the refusals' texts are the host's.
        QVariantMap answer = co_await confirmDirectInTurn(std::move(request), std::nullopt);
        answer.remove(kRefusalsKey);
        co_return answer;
    }
    if (method == u"cardDecision") {
        const QVariantMap args = mapOf(arguments);
        CardDecisionRequest request;
        request.action = stringArg(args, QStringLiteral("action"));
        request.ledger = stringArg(args, QStringLiteral("ledger"));
        request.triggerIds = textList(listArg(args, QStringLiteral("trigger_ids")));
        const bool success = co_await handleCardDecision(std::move(request));
        co_return QVariantMap{{QStringLiteral("success"), success}};
    }
    if (method == u"ledgerSwitched") {
        const QString ledger = stringArg(mapOf(arguments), QStringLiteral("ledger")).trimmed();
        if (!ledger.isEmpty()) co_await switchLedgerFromBubble(ledger);
        co_return true;
    }
    // A method name not handled above is answered with an empty value, not an error.
    co_return QVariant();
}

QCoro::Task<> AutoBookkeepingManager::switchLedgerFromBubble(QString ledger) {
    if (!isSignedIn()) co_return;
    // Kept in a local because unbindSession can clear session_ during the awaits below. The login
    // manager itself has to outlive this call.
    LoginManager* manager = session_;
    const QString name = ledger.trimmed();
    if (name.isEmpty()) co_return;
    QString current = manager->session()->currentLedger.trimmed();
    // An empty current ledger stands for the default one, so choosing the default then counts as
    // no change and returns on the next line.
    if (current.isEmpty()) current = LoginSession::kDefaultLedger;
    if (name == current) co_return;
    // Copied before the first await, so the lookup and the sync both use the account the switch
    // began with.
    const QString phone = manager->session()->phone;
    // scopeOf is a plain lookup without waiting, so the account's ledgers have to be loaded first.
    // If the name is not found, the options keep their defaults.
    co_await LedgerTypeStore::ensureLoaded(phone);
    const std::optional<LedgerScopeInfo> scope = LedgerTypeStore::scopeOf(phone, name);
    CurrentLedgerOptions options;
    if (scope) {
        options.ledgerId = scope->id;
        options.isShared = scope->isShared;
        options.permission = scope->sharePermission;
    }
    // The local switch comes first because the sync that follows is given only the phone, not the
    // ledger name.
    co_await manager->updateCurrentLedger(name, options);
    co_await manager->syncCurrentLedgerToServer(phone);
    Logger::logInfo(QStringLiteral("悬浮球长按切换账本：") + name, {.logger = kAutoBookkeepingManagerLogger});
}

MOSS_TEST_RESET(AutoBookkeepingManager::resetForTesting)
