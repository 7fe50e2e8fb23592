/*
 * Connects the bookkeeping manager to the window: it registers itself for batches and notices on
 * construction and withdraws on destruction. A batch becomes editable records, passes through the
 * confirm dialog, and returns as rows that the manager saves, after which a notice sums up the
 * result. The handler waits twice, for the dialog and for the save, and the host may be destroyed
 * meanwhile, so it checks the life guard after each wait before touching its own members.
 */
#include "ui/shell/auto_bookkeeping_host.h"

#include "base/life_guard.h"
#include "core/foundation/session/login_manager.h"
#include "core/recognition/auto_bookkeeping_manager.h"
#include "core/recognition/recognized_info.h"
#include "platform/app_lifecycle.h"
#include "ui/kit/app_toast.h"
#include "ui/recognition/recognize_confirm_dialog.h"

#include <QVBoxLayout>

AutoBookkeepingHost::AutoBookkeepingHost(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
    // With this host as context, the connection ends when the host does. The foreground state is
    // set before syncService so that the sync runs with the new state; only `resumed` counts as
    // foreground.
    connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, [](AppLifecycleState state) {
        AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
        manager.setAppForeground(state == AppLifecycleState::resumed);
        manager.syncService();
    });
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
    manager.setBatchShowHandler(
        [this](QList<AutoBookkeepingTrigger> triggers) { return onBatchTriggers(std::move(triggers)); });
    manager.messageHandler = [this](const QString& text) { showMessage(text); };
}

// Both handlers capture this host, while the manager is a shared instance they would remain in;
// left in place, they would call into a destroyed object.
AutoBookkeepingHost::~AutoBookkeepingHost() {
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
    manager.setBatchShowHandler(nullptr);
    manager.messageHandler = nullptr;
}

QCoro::Task<> AutoBookkeepingHost::onBatchTriggers(QList<AutoBookkeepingTrigger> triggers) {
    auto alive = lifeGuard(this);
    AutoBookkeepingManager& manager = AutoBookkeepingManager::instance();
    LoginManager* login = manager.session();
    // The test for an empty batch also protects triggers.first() further down.
    if (!isVisible() || !login || !login->session() || !login->session()->isLoggedIn || triggers.isEmpty())
        co_return;
    // A copy, because the login may change while the dialog is open; the whole batch is handled
    // with the session it started with.
    const LoginSession session = *login->session();

    auto records = std::make_shared<QList<RecognizedInfo>>();
    std::optional<QString> screenshotPath;
    for (const AutoBookkeepingTrigger& t : triggers) {
        RecognizedInfo r;
        r.category = t.suggestedCategory.value_or(QString());
        r.amount = t.amount;
        r.description = t.merchant;
        r.isExpense = t.isExpense;
        r.date = t.occurredAt.toString(QStringLiteral("yyyy-MM-dd"));
        r.time = t.occurredAt.toString(QStringLiteral("HH:mm"));
        // The id leads from a confirmed row back to its trigger after the dialog.
        r.id = t.id;
        const QString path = t.extraText("file_path");
        if (!path.isEmpty()) {
            r.sourceAttachmentPath = path;
            r.sourceKind = AiPendingKind::image;
            // The first path found stands for the batch as a whole, while each record keeps its
            // own.
            if (!screenshotPath) screenshotPath = path;
        }
        r.categoryPrivate = t.extraText("category_private");
        r.categoryBusiness = t.extraText("category_business");
        // The entry's own idempotency id, so a save repeated after a failure is stored once.
        if (const QString id = t.extraText("client_request_id"); !id.isEmpty()) r.clientRequestId = id;
        records->append(r);
    }
    // The first entry's ledger is proposed for the whole batch; an empty one is passed on as no
    // proposal.
    const QString firstLedger = triggers.first().extraText("ledger");
    const std::optional<QString> ledger =
        firstLedger.isEmpty() ? std::nullopt : std::optional<QString>(firstLedger);
    const std::optional<RecognizeConfirmOutcome> outcome =
        co_await showRecognizeConfirmDialog(this, records, session.phone, ledger, session.currentLedgerId,
                                            session.currentLedgerShared, screenshotPath);
    // The guard is tested first. Cancelling ends here too, with nothing saved.
    if (alive.gone() || !outcome || !outcome->confirmed || !outcome->items) co_return;

    // Each row keeps its own screenshot, attachment name and request id, so two screenshots of one
    // batch stay with their own records.
    QHash<QString, AutoBookkeepingTrigger> triggerOf;
    for (const AutoBookkeepingTrigger& t : triggers) triggerOf.insert(t.id, t);
    QList<QVariantMap> rows;
    for (const RecognizedInfo& r : *outcome->items) {
        // A row whose id matches no trigger gets a default-constructed one instead of failing.
        const AutoBookkeepingTrigger source = triggerOf.value(r.id.value_or(QString()));
        rows << QVariantMap{
            {QStringLiteral("id"), r.id.value_or(QString())},
            {QStringLiteral("type"), r.isExpense ? QStringLiteral("支出") : QStringLiteral("收入")},
            {QStringLiteral("category"), r.category},
            {QStringLiteral("amount"), QString::number(r.amount, 'f', 2)},
            {QStringLiteral("date"), r.date},
            {QStringLiteral("time"), r.time},
            {QStringLiteral("desc"), r.description},
            {QStringLiteral("file_path"), r.sourceAttachmentPath.value_or(QString())},
            {QStringLiteral("attachment_name"), source.extraText("attachment_name")},
            {QStringLiteral("client_request_id"), r.clientRequestId}};
    }
    // The name is sought in order: the dialog's ledger, the first entry's, the session's current
    // one, then the default. The test for "全部" comes last and so covers a name from any of these
    // steps. The dialog's ledger id goes along only with the dialog's own name, since a fallback
    // name may mean another ledger.
    QString target = outcome->ledger.trimmed();
    // The table's ledger goes by its id when it is shared, whichever ledger is current.
    const std::optional<qint64> targetId = target.isEmpty() ? std::nullopt : outcome->ledgerId;
    if (target.isEmpty()) target = firstLedger;
    if (target.isEmpty()) target = session.currentLedger.trimmed();
    if (target.isEmpty() || target == u"全部") target = LoginSession::kDefaultLedger;
    const QVariantMap answer = co_await manager.saveScreenshotRowsForConfirm(
        rows, target, outcome->fundSubjectCode, screenshotPath, outcome->uploadScreenshot, targetId);
    if (alive.gone() || !isVisible()) co_return;
    // A missing count reads as 0. With both at 0 neither branch below applies and no notice
    // appears.
    const int saved = answer.value(QStringLiteral("saved")).toInt();
    const int failed = answer.value(QStringLiteral("failed")).toInt();
    // Rows the service refused say why in its words (a share withdrawn or turned read-only while
    // the table was open); a retry would only be refused again.
    const QStringList refusals = answer.value(AutoBookkeepingManager::kRefusalsKey).toStringList();
    const QString why = refusals.join(u'\n');
    if (saved == 0 && failed > 0) {
        // The reasons are joined on after arg() has run, so a percent sign in the service's words
        // is not taken for a placeholder.
        showMessage(why.isEmpty() ? QStringLiteral("记账失败 %1 笔，请重试或手动记账").arg(failed)
                                  : QStringLiteral("记账失败 %1 笔：").arg(failed) + why);
    } else if (saved > 0) {
        // With 2 saved and 1 failed the notice names the ledger and both counts; with none failed
        // it leaves out the second.
        QString text =
            failed == 0
                ? QStringLiteral("已记入%1账本 %2 笔").arg(target).arg(saved)
                : QStringLiteral("已记入%1账本 %2 笔，另有 %3 笔失败").arg(target).arg(saved).arg(failed);
        if (failed > 0 && !why.isEmpty()) text += QStringLiteral("：") + why;
        showMessage(text);
    }
}

void AutoBookkeepingHost::showMessage(const QString& text) {
    if (!isVisible()) return;
    // Earlier notices are cleared so that the new one does not share the screen with them.
    if (AppToastHost* toasts = AppToastHost::existing(this)) toasts->clear();
    AppToastHost::of(this)->show(appToastBar(AppToastBar{.text = text}));
}
