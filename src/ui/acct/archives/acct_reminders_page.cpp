/*
 * Shows one ledger's deadline reminders as cards under a guide and lets the user mark a reminder
 * as done. The constructor builds the list page, listens to the reminders controller, draws once
 * and then starts the loads. Each change signal leads back to render(), which passes the
 * controller's loading flag, error and list to the shared card page. Marking goes through the same
 * controller and ends in a reload, so a card's new state comes from the fresh list rather than
 * from editing the card.
 */
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/archives/acct_reminders_page.h"

#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctRemindersPageWhere = u"合规时限提醒"_s;

using acct_parts::keyed;
using acct_parts::roleLabel;

}  // namespace

AcctRemindersPage::AcctRemindersPage(QString phone, qint64 ledgerId, QString bookType, QWidget* parent)
    : QWidget(parent), reminders_(new AcctReminders(std::move(phone), ledgerId, this)) {
    setObjectName(u"acctRemindersPage"_s);
    auto* guide = new AcctGuideCard(
        u"这些都是有“截止日期”的合规动作"_s, acctRemindersGuideBody(bookType),
        u"17号令第七、八、十一、十三条；16号令第三、八、九、十七条；《个人所得税法》第十二条；"
        "《会计档案管理办法》"_s);
    page_ = acctCardListPage(this, u"合规时限提醒"_s, {guide},
                             {.emptyText = u"本账本当前没有需要提醒的时限事项"_s,
                              .failedKey = u"reminders_error"_s,
                              .retryKey = u"reminders_retry"_s,
                              .emptyKey = u"reminders_empty"_s});
    connect(page_.states, &LoadStateStack::retryRequested, this,
            [this] { spawn(reminders_->load(), kAcctRemindersPageWhere); });
    // Connected before the loads below are spawned, so a change signalled early in a load still
    // reaches render().
    connect(reminders_, &AcctReminders::changed, this, &AcctRemindersPage::render);
    render();
    spawn(AcctGuide::load(), kAcctRemindersPageWhere);
    spawn(reminders_->load(), kAcctRemindersPageWhere);
}

void AcctRemindersPage::render() {
    const QString& error = reminders_->errorText();
    // The prefix is added only to a real error; an empty one stays empty, otherwise the bare
    // prefix would count as a failure text.
    acctShowCards(
        page_, reminders_->isLoading(), error.isEmpty() ? QString() : u"提醒清单获取失败："_s + error,
        reminders_->reminders(),
        [this](const AcctReminderCard& reminder, int index) { return reminderCard(reminder, index); });
}

QWidget* AcctRemindersPage::reminderCard(const AcctReminderCard& reminder, int index) {
    const AcctReminderCard& texts = reminder;
    auto* card = new Card();
    card->body()->setSpacing(6);
    auto* head = new QHBoxLayout();
    auto* alarm = new QLabel();
    alarm->setPixmap(material_icons::icon(u"alarm"_s, AppColors::kTeal).pixmap(20, 20));
    head->addWidget(alarm);
    auto* title = roleLabel(texts.title, "title");
    title->setObjectName(u"reminder_title"_s);
    head->addWidget(title, 1);
    auto* status = roleLabel(texts.done ? u"已完成"_s : u"未完成"_s, texts.done ? "tagDone" : "tagTodo");
    status->setObjectName(u"reminder_status"_s);
    status->setWordWrap(false);
    head->addWidget(status, 0, Qt::AlignTop);
    card->body()->addLayout(head);
    card->body()->addWidget(roleLabel(texts.detail, "body"));
    auto* due = roleLabel(texts.dueLine, "muted");
    due->setObjectName(u"reminder_due"_s);
    card->body()->addWidget(due);
    if (!texts.doneLine.isEmpty()) {
        auto* doneAt = roleLabel(texts.doneLine, "muted");
        doneAt->setObjectName(u"reminder_done_at"_s);
        card->body()->addWidget(doneAt);
    }
    if (!texts.done) {
        auto* mark = new QPushButton(u"标记为已完成"_s);
        mark->setObjectName(u"reminder_mark_done"_s);
        mark->setFlat(true);
        mark->setCursor(Qt::PointingHandCursor);
        acct_parts::styleLink(mark);
        card->body()->addWidget(mark, 0, Qt::AlignRight);
        // The lambda holds its own copy of the reminder, because a reload can replace the list
        // before the click comes.
        connect(mark, &QPushButton::clicked, this,
                [this, reminder] { spawn(markDone(reminder), this, [] {}); });
    }
    return keyed(card, u"reminder_card_%1"_s.arg(index));
}

// Taken by value: the coroutine goes on after its caller has returned, so a reference could dangle
// at the first suspension.
QCoro::Task<> AcctRemindersPage::markDone(AcctReminderCard reminder) {
    const PageGuard page = guardPage(this);
    // A value here is the reason for a refusal; an empty optional means the mark was accepted.
    const std::optional<QString> refused = co_await page(reminders_->markDone(std::move(reminder)));
    if (refused) {
        showAppToast(this, u"标记失败："_s + *refused);
        co_return;
    }
    showAppToast(this, u"已标记为完成并留痕"_s);
    // Reached only after success; a refusal leaves the list as it was.
    co_await page(reminders_->load());
}
