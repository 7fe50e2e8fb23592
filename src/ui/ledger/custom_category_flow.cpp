/*
 * Runs the two user flows for custom categories, adding one and deleting one, as coroutines over
 * the records tab. Adding goes from the input dialog to one request, whose reply then steers
 * everything after it: the tile, a hint, a default mapping, rounds of AI questions or a refusal.
 * Deleting passes through usage checks and a confirmation before the service is asked and the tile
 * removed. The flows keep no state of their own between calls; each takes the tab by value, so its
 * copy lives as long as the coroutine. Waits go through a PageGuard made at the start of each
 * coroutine, which ties the steps after them to the page.
 */
#include "ui/ledger/custom_category_flow.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/acct/acct_text.h"
#include "core/acct/mapping/acct_custom_category.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/custom_category_mapping.h"
#include "core/ledger/custom_categories.h"
#include "core/ledger/custom_category_icons.h"
#include "core/record/category_usage.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"
#include "ui/ledger/add_category_dialog.h"
#include "ui/ledger/record_page.h"
#include "ui/ports/acct_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kCustomCategoryFlowWhere = QStringLiteral("记账页");
const QString kIgnoredFailure = QStringLiteral("记账页可选操作失败（已忽略）：");
const QColor kHintText = AppColors::kDarkText;
// The number of question dialogs one clarification may show. Rounds count from 1, so 1 and 2 ask
// and round 3 ends with kAiUndecided.
constexpr int kMaxClarifyRounds = 2;

const QString kDefaultMappingDone = QStringLiteral("已为该类别预置科目映射，可在「类别 → 科目映射」中调整");
const QString kNoLedgerForMapping =
    QStringLiteral("已创建标签；该标签暂未生成科目映射，可稍后在「类别 → 科目映射」中手工配置");
const QString kAiUndecided =
    QStringLiteral("AI 暂无法确定科目，已保留标签；请在「类别 → 科目映射」中确认或调整");
const QString kClarifyDeclined = QStringLiteral("已创建标签；稍后可在「类别 → 科目映射」中手工配置科目");
const QString kAiMappingWritten = QStringLiteral("已按 AI 判定写入科目映射，可在「类别 → 科目映射」中调整");
const QString kAiFailed = QStringLiteral("AI 判定失败，请稍后重试");
// Used only when the refusal carries no message of its own.
const QString kNotEnabledDefault =
    QStringLiteral("该账本尚未启用合规记账，新增标签暂不会生成会计科目映射。是否现在去建账？");

QString currentLedgerName(const LoginManager* loginManager) {
    const std::optional<LoginSession>* session = loginManager ? &loginManager->session() : nullptr;
    // No manager, no session and a blank ledger name all give the default ledger. The trim is only
    // for the test: a name with outer spaces is returned as it stands.
    if (!session || !*session || (*session)->currentLedger.trimmed().isEmpty())
        return LoginSession::kDefaultLedger;
    return (*session)->currentLedger;
}

// One line over the window's toast place: white, the AI badge first when the AI decided.
void showMappingHint(QWidget* page, const QString& text, bool isAi = false) {
    if (text.isEmpty()) return;
    AppToastBar bar;
    bar.text = acctVoucherUserFacingMessage(text);
    bar.backgroundColor = QColor(Qt::white);
    bar.textColor = kHintText;
    // The badge is a hook that may be unset, and then the hint shows without it. The lambda holds
    // its own copy, since the bar can be built after this call has returned.
    if (isAi && AcctPages::acctAiBadge) bar.leading = [badge = AcctPages::acctAiBadge] { return badge(10); };
    if (AppToastHost* host = AppToastHost::of(page)) host->show(appToastBar(bar));
}

// ---- the refusal 3816 ----

// "未启用合规记账": "稍后" (also a click beside it) and, when the ledger's id is known, "去建账向导".
class AcctNotEnabledDialog : public AppDialog {
public:
    // The dialog's result is the answer: only the set-up button accepts, while "稍后", Esc and an
    // outside click all reject.
    AcctNotEnabledDialog(QWidget* parent, const QString& message, bool canSetUp)
        : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("acctNotEnabledDialog"));
        setPreferredWidth(340);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(22, 20, 22, 18);
        layout->setSpacing(12);
        auto* title = new QLabel(QStringLiteral("未启用合规记账"));
        title->setObjectName(QStringLiteral("dialogTitle"));
        layout->addWidget(title);
        auto* text = new QLabel(message.isEmpty() ? kNotEnabledDefault : message);
        text->setObjectName(QStringLiteral("dialogMessage"));
        // The message can come from the service, so any markup in it is shown literally instead of
        // being rendered.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        layout->addWidget(text);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* later = new QPushButton(QStringLiteral("稍后"));
        later->setObjectName(QStringLiteral("acct_not_enabled_later"));
        later->setProperty("textButton", true);
        // Push buttons in a dialog are auto-default in Qt; switching that off keeps Enter from
        // choosing "稍后".
        later->setAutoDefault(false);
        connect(later, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(later);
        if (canSetUp) {
            auto* setUp = primaryButton(QStringLiteral("去建账向导"));
            setUp->setObjectName(QStringLiteral("acct_not_enabled_setup"));
            setUp->setDefault(true);
            connect(setUp, &QPushButton::clicked, this, &QDialog::accept);
            buttons->addWidget(setUp);
        }
        layout->addSpacing(4);
        layout->addLayout(buttons);
    }
};

QCoro::Task<> showAcctNotEnabledDialog(CustomCategoryTab tab, QString message) {
    const PageGuard page = guardPage(tab.page);
    // The id is fetched before the dialog is built because it decides whether the set-up button
    // exists.
    const std::optional<qint64> ledgerId = co_await page(tab.currentLedgerId());
    const int answer =
        co_await page(openDialog(new AcctNotEnabledDialog(tab.page, message, ledgerId.has_value())));
    // An unset set-up page hook ends here too, so accepting then only closes the dialog.
    if (answer != QDialog::Accepted || !ledgerId || !AcctPages::acctSetup) co_return;
    Navigator* navigator = Navigator::of(tab.page);
    if (!navigator) co_return;
    co_await navigator->push(AcctPages::acctSetup(tab.phone, *ledgerId, currentLedgerName(tab.loginManager)));
}

// ---- the mapping ----

QCoro::Task<> ensureCategoryMapping(CustomCategoryTab tab, QString name, bool isExpense) {
    // Quiet by design: without a ledger id, or when no default mapping was reported as made,
    // nothing is shown. The toast appears only on a true result.
    const PageGuard page = guardPage(tab.page);
    try {
        const std::optional<qint64> ledgerId = co_await page(tab.currentLedgerId());
        if (!ledgerId) co_return;
        if (co_await page(ensureDefaultCategoryMapping(tab.phone, *ledgerId, name, isExpense)))
            showAppToast(tab.page, kDefaultMappingDone);
    } catch (const std::exception&) {
        // Optional: the category stands without a mapping, which the user can add later.
    }
}

// The AI suggestion with the judging overlay shown while it runs; the overlay is closed when the
// request ends, unless something closed it already.
QCoro::Task<AcctClarifyRound> suggestWithJudgingOverlay(CustomCategoryTab tab, qint64 ledgerId, QString name,
                                                        bool isExpense, QList<AcctClarifyAnswer> answers) {
    QWidget* context = tab.page;
    // A QPointer, because the overlay may be closed and destroyed while the request is still
    // running; it then reads as null and closeOverlay does nothing.
    QPointer<AppDialog> overlay;
    if (AcctPages::acctJudgingDialog) {
        overlay = AcctPages::acctJudgingDialog(context);
        // Spawned rather than awaited, so the request below starts while the overlay is open.
        // Closing the overlay does not stop the request, and its result is still used.
        if (overlay) spawn(openDialog(overlay), context, [](int) {});
    }
    const auto closeOverlay = [&overlay] {
        if (overlay && !overlay->isClosed()) overlay->reject();
    };
    try {
        AcctClarifyRound round =
            co_await acctSuggestCategoryMapping(tab.phone, ledgerId, name, isExpense, std::move(answers));
        closeOverlay();
        co_return round;
    } catch (...) {
        // The overlay must go on failure as well, or it would stay over the page; the caller still
        // gets the exception.
        closeOverlay();
        throw;
    }
}

QCoro::Task<> runCategoryClarifyFlow(CustomCategoryTab tab, QString name, bool isExpense,
                                     QList<AcctClarifyQuestion> questions) {
    const PageGuard page = guardPage(tab.page);
    const std::optional<qint64> ledgerId = co_await page(tab.currentLedgerId());
    if (!ledgerId) {
        showMappingHint(tab.page, kNoLedgerForMapping);
        co_return;
    }
    QList<AcctClarifyAnswer> answers;
    // Each pass asks once and sends one request. If the service wants more after both rounds, the
    // passes are: round 1 asks, round 2 asks, round 3 shows kAiUndecided without asking. An empty
    // question list stops at once, whatever the round, since there is nothing to ask.
    for (int round = 1;; ++round) {
        if (questions.isEmpty() || round > kMaxClarifyRounds) {
            showMappingHint(tab.page, kAiUndecided);
            co_return;
        }
        std::optional<QList<AcctClarifyAnswer>> given;
        if (AcctPages::acctClarifyDialog)
            given = co_await page(AcctPages::acctClarifyDialog(tab.page, name, round, questions, answers));
        // Empty both when the user gave no answers and when no clarify dialog is installed; either
        // way the category stays and the mapping is left to the user.
        if (!given) {
            showMappingHint(tab.page, kClarifyDeclined);
            co_return;
        }
        // Answers accumulate, so each request carries the earlier rounds too: two answers in round
        // 1 and one in round 2 make the second request send three.
        answers += *given;

        const AcctClarifyRound result =
            co_await page(suggestWithJudgingOverlay(tab, *ledgerId, name, isExpense, answers));
        switch (result.kind) {
            case AcctClarifyRound::Kind::needMoreInfo:
                questions = result.questions;
                // Continues the for loop, not the switch, so the round number rises before the new
                // questions are checked.
                continue;
            case AcctClarifyRound::Kind::decided:
                showMappingHint(tab.page, result.hint.isEmpty() ? kAiMappingWritten : result.hint,
                                result.isAi);
                co_return;
            case AcctClarifyRound::Kind::refused:
                // Leaves only the switch; the refusal is handled below, with its own dialog for
                // kAcctNotEnabled and a hint for any other code.
                break;
        }
        if (result.code == codes::kAcctNotEnabled) {
            co_await page(showAcctNotEnabledDialog(tab, result.message));
            co_return;
        }
        showMappingHint(tab.page, result.message.isEmpty() ? kAiFailed : result.message);
        co_return;
    }
}

// ---- deleting ----

void showCannotDelete(QWidget* page, const QString& name) {
    showAppToast(page, QStringLiteral("\"") + name + QStringLiteral("\"已有记账数据，无法删除"),
                 {.duration = std::chrono::seconds(2)});
}

// Whether a record of either direction in the current ledger's whole history uses the category. A
// failure to find out is logged and answers false, so the user may still delete.
QCoro::Task<bool> hasEntryOnServer(CustomCategoryTab tab, QString name) {
    const PageGuard page = guardPage(tab.page);
    const QDate today = Clock::instance().now().date();
    try {
        // Income is queried only when expense found nothing. The try surrounds the whole loop, so
        // a failure on expense skips income as well.
        for (const QString& type : {QStringLiteral("expense"), QStringLiteral("income")}) {
            if (co_await page(categoryUsedOnServer(tab.phone, name, type, tab.ledgerQuery, today)))
                co_return true;
        }
    } catch (const std::exception& e) {
        Logger::logWarn(kIgnoredFailure + errorText(e));
    }
    co_return false;
}

QCoro::Task<> deleteCustomCategory(CustomCategoryTab tab, RecordCategory tile) {
    // Preset categories are never deleted; the call ends without a message.
    if (tile.isPreset) co_return;
    const PageGuard page = guardPage(tab.page);
    // A tile added in this session has no id yet: there is nothing on the service to delete, and
    // the next load brings the category back if the service keeps it.
    if (tile.id && !tab.phone.isEmpty()) {
        const CategoryDeleteReply reply = co_await page(postCategoryDelete(tab.phone, *tile.id));
        if (!reply.deleted) {
            showAppToast(tab.page, reply.message);
            co_return;
        }
        // Only after the service confirmed the delete: a refused one keeps its tile and must keep
        // its icon.
        custom_category_icons::forget(*tile.id);
    }
    // When the request above is skipped, nothing in this coroutine has waited on the guard yet, so
    // the page is checked here before the tab's callback runs.
    page.check();
    tab.removeTiles(tile);
}

}  // namespace

QCoro::Task<> showAddCategory(CustomCategoryTab tab, bool isExpense) {
    const PageGuard page = guardPage(tab.page);
    const std::optional<NewCategoryInput> input = co_await page(showAddCategoryDialog(tab.page, isExpense));
    if (!input) co_return;

    // Read after the dialog has closed, so the category goes to the ledger that is current at that
    // moment.
    const QString ledger = currentLedgerName(tab.loginManager);
    const std::optional<qint64> sharedId =
        tab.loginManager ? tab.loginManager->sharedLedgerIdOf(ledger) : std::nullopt;
    const AcctCustomCategoryAdd reply =
        co_await page(acctAddCustomCategory(tab.phone, input->name, isExpense, sharedId, ledger));

    // The chosen icon is kept by the new category's id, so the loads after this one (and after a
    // restart) show it too.
    if (reply.id && !custom_category_icons::remember(*reply.id, input->icon))
        Logger::logWarn(kIgnoredFailure + QStringLiteral("分类图标未能保存"));
    // The tile gets no id even when the reply has one, so deleting it before a reload takes the
    // path without a service request.
    tab.addTile(RecordCategory{input->icon, input->name, false, std::nullopt}, isExpense);
    if (!reply.hint.isEmpty()) showMappingHint(tab.page, reply.hint, reply.isAi);
    // The steps from here test separate parts of the reply and are awaited in turn, so their
    // dialogs do not overlap. The default mapping is only for a category that was accepted but
    // whose mapping was not handled.
    if (reply.accepted && !reply.handled) co_await page(ensureCategoryMapping(tab, input->name, isExpense));
    if (!reply.questions.isEmpty())
        co_await page(runCategoryClarifyFlow(tab, input->name, isExpense, reply.questions));
    if (!reply.accepted && !reply.message.isEmpty()) {
        page.check();
        if (reply.code == codes::kAcctNotEnabled)
            co_await page(showAcctNotEnabledDialog(tab, reply.message));
        else
            showAppToast(tab.page, QStringLiteral("保存失败：") + reply.message);
    }
}

QCoro::Task<> confirmDeleteCategory(CustomCategoryTab tab, RecordCategory tile) {
    const PageGuard page = guardPage(tab.page);
    // The list already held is checked first, which spares the service queries when it shows a
    // use.
    if (categoryUsedBy(tab.entries, tile.name)) {
        showCannotDelete(tab.page, tile.name);
        co_return;
    }
    if (co_await page(hasEntryOnServer(tab, tile.name))) {
        showCannotDelete(tab.page, tile.name);
        co_return;
    }
    // Esc counts as declining, but a click outside does not close the dialog, so a delete question
    // is not dismissed by a stray click.
    const bool confirmed = co_await page(showConfirmDialog(
        tab.page, {.title = QStringLiteral("删除分类"),
                   .message = QStringLiteral("确定要删除\"") + tile.name + QStringLiteral("\"吗？"),
                   .confirmText = QStringLiteral("删除"),
                   .destructive = true,
                   .dismiss = {.dismissOnOutsideClick = false, .escapeDismisses = true}}));
    if (!confirmed) co_return;
    // The last use of both values, so they are moved. The callee sets up its own guard for its
    // steps.
    co_await deleteCustomCategory(std::move(tab), std::move(tile));
}
