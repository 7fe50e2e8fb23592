#include "ui/acct/acct_page_parts.h"
#include "ui/acct/archives/acct_reminders_page.h"

#include "base/spawn.h"
#include "core/acct/acct_guide.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctRemindersPageWhere = u"合规时限提醒"_s;

using acct_parts::label;

using acct_parts::keyed;

}  // namespace

AcctRemindersPage::AcctRemindersPage(QString phone, qint64 ledgerId, QString bookType, QWidget* parent)
    : QWidget(parent), reminders_(new AcctReminders(std::move(phone), ledgerId, this)) {
    setObjectName(u"acctRemindersPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"合规时限提醒"_s));
    auto* body = new ScrollColumn(kPageMaxWidth);
    QVBoxLayout* column = body->column();
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(12);
    layout->addWidget(body, 1);
    column->addWidget(new AcctGuideCard(
        u"这些都是有“截止日期”的合规动作"_s, acctRemindersGuideBody(bookType),
        u"17号令第七、八、十一、十三条；16号令第三、八、九、十七条；《个人所得税法》第十二条；"
        "《会计档案管理办法》"_s));
    list_ = new QVBoxLayout();
    list_->setSpacing(10);
    column->addLayout(list_);
    column->addStretch(1);
    connect(reminders_, &AcctReminders::changed, this, &AcctRemindersPage::render);
    render();
    spawn(AcctGuide::load(), kAcctRemindersPageWhere);
    spawn(reminders_->load(), kAcctRemindersPageWhere);
}

void AcctRemindersPage::render() {
    clearLayout(list_);
    if (reminders_->isLoading()) {
        list_->addWidget(new Spinner(), 0, Qt::AlignHCenter);
        return;
    }
    if (!reminders_->errorText().isEmpty()) {
        auto* error = label(u"提醒清单获取失败："_s + reminders_->errorText(), u"font-size: 13px;"_s);
        error->setObjectName(u"reminders_error"_s);
        error->setAlignment(Qt::AlignHCenter);
        list_->addWidget(error);
        auto* retry = new QPushButton(u"重试"_s);
        retry->setObjectName(u"reminders_retry"_s);
        retry->setCursor(Qt::PointingHandCursor);
        list_->addWidget(retry, 0, Qt::AlignHCenter);
        connect(retry, &QPushButton::clicked, this,
                [this] { spawn(reminders_->load(), kAcctRemindersPageWhere); });
        return;
    }
    if (reminders_->reminders().empty()) {
        auto* empty = label(u"本账本当前没有需要提醒的时限事项"_s,
                            u"color: %1; font-size: 14px;"_s.arg(AppColors::kHintGrey.name()));
        empty->setObjectName(u"reminders_empty"_s);
        empty->setAlignment(Qt::AlignHCenter);
        list_->addWidget(empty);
        return;
    }
    int index = 0;
    for (const Json& reminder : reminders_->reminders()) list_->addWidget(reminderCard(reminder, index++));
}

QWidget* AcctRemindersPage::reminderCard(const Json& reminder, int index) {
    const AcctReminderCard texts = acctReminderCard(reminder);
    auto* card = new Card();
    card->body()->setSpacing(6);
    auto* head = new QHBoxLayout();
    auto* alarm = new QLabel();
    alarm->setPixmap(material_icons::icon(u"alarm"_s, AppColors::kTeal).pixmap(20, 20));
    head->addWidget(alarm);
    auto* title = label(texts.title, u"font-weight: 600; font-size: 15px;"_s);
    title->setObjectName(u"reminder_title"_s);
    head->addWidget(title, 1);
    auto* status = label(
        texts.done ? u"已完成"_s : u"未完成"_s,
        texts.done
            ? u"font-size: 12px; color: #2E7D32; background: #E8F5E9; border-radius: 6px; padding: 2px 8px;"_s
            : u"font-size: 12px; color: #E65100; background: #FFF3E0; border-radius: 6px; padding: 2px 8px;"_s);
    status->setObjectName(u"reminder_status"_s);
    status->setWordWrap(false);
    head->addWidget(status, 0, Qt::AlignTop);
    card->body()->addLayout(head);
    card->body()->addWidget(label(texts.detail, u"font-size: 13px;"_s));
    const QString grey = u"color: %1; font-size: 12px;"_s.arg(AppColors::kMutedText.name());
    auto* due = label(texts.dueLine, grey);
    due->setObjectName(u"reminder_due"_s);
    card->body()->addWidget(due);
    if (!texts.doneLine.isEmpty()) {
        auto* doneAt = label(texts.doneLine, grey);
        doneAt->setObjectName(u"reminder_done_at"_s);
        card->body()->addWidget(doneAt);
    }
    if (!texts.done) {
        auto* mark = new QPushButton(u"标记为已完成"_s);
        mark->setObjectName(u"reminder_mark_done"_s);
        mark->setFlat(true);
        mark->setCursor(Qt::PointingHandCursor);
        mark->setStyleSheet(u"QPushButton { color: #00796B; font-size: 13px; }"_s);
        card->body()->addWidget(mark, 0, Qt::AlignRight);
        connect(mark, &QPushButton::clicked, this,
                [this, reminder] { spawn(markDone(reminder), this, [] {}); });
    }
    return keyed(card, u"reminder_card_%1"_s.arg(index));
}

QCoro::Task<> AcctRemindersPage::markDone(Json reminder) {
    const PageGuard page = guardPage(this);
    const AcctResult result = co_await page(reminders_->markDone(reminder));
    if (!result.success()) {
        showAppToast(this, u"标记失败："_s + result.message());
        co_return;
    }
    showAppToast(this, u"已标记为完成并留痕"_s);
    co_await page(reminders_->load());
}
