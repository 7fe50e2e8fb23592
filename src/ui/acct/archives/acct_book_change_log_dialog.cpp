#include "ui/acct/archives/acct_book_change_log_dialog.h"
#include "ui/acct/acct_page_parts.h"

#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/acct/archives/acct_book_change_log.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/spinner.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QWidget* logCard(const AcctAuditView& view) {
    auto* card = new QFrame();
    card->setObjectName(u"acct_book_change_card"_s);
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(4);
    lines->addWidget(
        acct_parts::label(u"操作时间："_s + view.timeText, u"font-weight: 600; font-size: 13px;"_s));
    lines->addWidget(acct_parts::label(view.title,
                                       u"color: %1; font-size: 14px;"_s.arg(AppColors::kDayText.name()),
                                       u"acct_book_change_title"_s));
    for (const QString& line : view.detailLines)
        lines->addWidget(acct_parts::label(line,
                                           u"color: %1; font-size: 12px;"_s.arg(AppColors::kBlueGrey.name()),
                                           u"acct_book_change_line"_s));
    return card;
}

}  // namespace

AcctBookChangeLogDialog::AcctBookChangeLogDialog(QWidget* parent, qint64 ledgerId, QString phone,
                                                 AcctBookChangeLogTarget row)
    : AppDialog(parent, Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true}),
      ledgerId_(ledgerId),
      phone_(std::move(phone)),
      row_(std::move(row)) {
    setObjectName(u"acct_book_change_log_dialog"_s);
    setPreferredWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(u"变更记录"_s);
    title->setObjectName(u"dialogTitle"_s);
    title->setProperty("acctText", u"heading"_s);
    layout->addWidget(title);

    auto* content = new QWidget();
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    const QString rowTitle = row_.title;
    if (!rowTitle.isEmpty())
        body_->addWidget(acct_parts::label(u"这条记录："_s + rowTitle,
                                           u"font-weight: 600; color: %1;"_s.arg(AppColors::kDayText.name()),
                                           u"acct_book_change_row"_s));
    body_->addWidget(acct_parts::label(row_.description,
                                       u"color: %1; font-size: 12px;"_s.arg(AppColors::kBlueGrey.name()),
                                       u"acct_book_change_description"_s));
    body_->addStretch(1);
    layout->addWidget(new DialogScrollArea(content), 1);

    auto* close = new QPushButton(u"关闭"_s);
    close->setObjectName(u"acct_book_change_close"_s);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    render();
}

QCoro::Task<> AcctBookChangeLogDialog::load() {
    auto alive = lifeGuard(this);
    loading_ = true;
    render();
    AcctBookChangeLog log = co_await acctLoadBookChangeLog(phone_, ledgerId_, row_);
    if (!alive || isClosed()) co_return;
    loading_ = false;
    error_ = log.error;
    logs_.clear();
    for (const AcctAuditEntry& entry : log.logs) logs_.append(entry.view);
    render();
}

void AcctBookChangeLogDialog::render() {
    // Later: "重新加载" may be the sender of the click that got here.
    if (state_) {
        state_->hide();
        state_->deleteLater();
    }
    state_ = new QWidget();
    auto* column = new QVBoxLayout(state_);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    if (loading_) {
        column->addWidget(new Spinner(), 0, Qt::AlignHCenter);
    } else if (!error_.isEmpty()) {
        column->addWidget(acct_parts::label(error_, u"color: %1;"_s.arg(AppColors::kError.name()),
                                            u"acct_book_change_error"_s));
        auto* reload = new QPushButton(u"重新加载"_s);
        reload->setObjectName(u"acct_book_change_reload"_s);
        reload->setFlat(true);
        reload->setCursor(Qt::PointingHandCursor);
        connect(reload, &QPushButton::clicked, this, [this] { spawn(load(), u"变更记录"_s); });
        column->addWidget(reload, 0, Qt::AlignLeft);
    } else if (logs_.isEmpty()) {
        column->addWidget(acct_parts::label(u"这条记录还没有变更记录"_s,
                                            u"color: %1;"_s.arg(AppColors::kBlueGrey.name()),
                                            u"acct_book_change_empty"_s));
    } else {
        for (const AcctAuditView& view : logs_) column->addWidget(logCard(view));
    }
    // Above the closing stretch.
    body_->insertWidget(body_->count() - 1, state_);
}

QCoro::Task<> showAcctBookChangeLogDialog(QWidget* context, qint64 ledgerId, QString phone,
                                          AcctBookChangeLogTarget row) {
    auto* dialog = new AcctBookChangeLogDialog(context, ledgerId, std::move(phone), std::move(row));
    spawn(dialog->load(), u"变更记录"_s);
    co_await openDialog(dialog);
}
