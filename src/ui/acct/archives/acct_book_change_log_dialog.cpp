#include "ui/acct/archives/acct_book_change_log_dialog.h"

#include "base/life_guard.h"
#include "base/spawn.h"
#include "core/acct/archives/acct_audit_view.h"
#include "core/acct/archives/acct_book_change_log.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/spinner.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* acctBookChangeLogDialogTextLabel(const QString& text, const QString& style,
                                         const QString& name = QString()) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    if (!name.isEmpty()) label->setObjectName(name);
    return label;
}

QWidget* logCard(const Json& log) {
    const AcctAuditView view = acctBuildAuditView(log);
    auto* card = new QFrame();
    card->setObjectName(u"acct_book_change_card"_s);
    card->setStyleSheet(
        u"QFrame#acct_book_change_card { background: %1; border: 1px solid %2; border-radius: 8px; }"_s.arg(
            AppColors::kBackground.name(), AppColors::kCardBorder.name()));
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(4);
    lines->addWidget(acctBookChangeLogDialogTextLabel(u"操作时间："_s + view.timeText,
                                                      u"font-weight: 600; font-size: 13px;"_s));
    lines->addWidget(acctBookChangeLogDialogTextLabel(
        view.title, u"color: %1; font-size: 14px;"_s.arg(AppColors::kDayText.name()),
        u"acct_book_change_title"_s));
    for (const QString& line : view.detailLines)
        lines->addWidget(acctBookChangeLogDialogTextLabel(
            line, u"color: %1; font-size: 12px;"_s.arg(AppColors::kBlueGrey.name()),
            u"acct_book_change_line"_s));
    return card;
}

}  // namespace

AcctBookChangeLogDialog::AcctBookChangeLogDialog(QWidget* parent, qint64 ledgerId, QString phone, Json row)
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
    title->setStyleSheet(u"font-size: 17px; font-weight: 600;"_s);
    layout->addWidget(title);

    auto* content = new QWidget();
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    const QString rowTitle = acctBookChangeLogRowTitle(row_);
    if (!rowTitle.isEmpty())
        body_->addWidget(acctBookChangeLogDialogTextLabel(
            u"这条记录："_s + rowTitle, u"font-weight: 600; color: %1;"_s.arg(AppColors::kDayText.name()),
            u"acct_book_change_row"_s));
    body_->addWidget(acctBookChangeLogDialogTextLabel(
        acctBookChangeLogDescription(row_), u"color: %1; font-size: 12px;"_s.arg(AppColors::kBlueGrey.name()),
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
    logs_ = std::move(log.logs);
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
        column->addWidget(acctBookChangeLogDialogTextLabel(
            error_, u"color: %1;"_s.arg(AppColors::kError.name()), u"acct_book_change_error"_s));
        auto* reload = new QPushButton(u"重新加载"_s);
        reload->setObjectName(u"acct_book_change_reload"_s);
        reload->setFlat(true);
        reload->setCursor(Qt::PointingHandCursor);
        connect(reload, &QPushButton::clicked, this, [this] { spawn(load(), u"变更记录"_s); });
        column->addWidget(reload, 0, Qt::AlignLeft);
    } else if (logs_.empty()) {
        column->addWidget(acctBookChangeLogDialogTextLabel(u"这条记录还没有变更记录"_s,
                                                           u"color: %1;"_s.arg(AppColors::kBlueGrey.name()),
                                                           u"acct_book_change_empty"_s));
    } else {
        for (const Json& log : logs_) column->addWidget(logCard(log));
    }
    // Above the closing stretch.
    body_->insertWidget(body_->count() - 1, state_);
}

QCoro::Task<> showAcctBookChangeLogDialog(QWidget* context, qint64 ledgerId, QString phone, Json row) {
    auto* dialog = new AcctBookChangeLogDialog(context, ledgerId, std::move(phone), std::move(row));
    spawn(dialog->load(), u"变更记录"_s);
    co_await openDialog(dialog);
}
