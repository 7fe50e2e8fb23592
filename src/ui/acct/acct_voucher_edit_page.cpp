#include "ui/acct/acct_voucher_edit_page.h"

#include "base/money.h"
#include "base/spawn.h"
#include "core/acct/acct_service.h"
#include "core/acct/acct_text.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

const QString kWhere = QStringLiteral("凭证页");

// A side of a line as the service sent it, shown with two decimals; "" for nothing on that side.
QString sideText(const Json& value) {
    const std::optional<Money> amount = Money::fromJson(value);
    if (!amount || amount->isZero()) return QString();
    return formatFixed(*amount, 2);
}

Money sideAmount(const Json& value) {
    return Money::fromJson(value).value_or(Money());
}

QLabel* cell(const QString& text, const QString& objectName, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setWordWrap(alignment == Qt::AlignLeft);
    return label;
}

}  // namespace

AcctVoucherEditPage::AcctVoucherEditPage(QString phone, qint64 ledgerId, std::optional<Json> voucher,
                                         int pageYear, std::optional<int> pageMonth, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      opening_(voucher && voucher->is_object() ? *voucher : Json::object()),
      pageYear_(pageYear),
      pageMonth_(pageMonth),
      voucherDate_(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))) {
    setObjectName(QStringLiteral("acctVoucherEditPage"));
    if (const std::optional<qint64> id = json::integer(json::member(opening_, "id")); id && *id > 0)
        voucherId_ = id;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new AppBar(QStringLiteral("新建凭证"));
    layout->addWidget(bar_);

    stack_ = new QStackedLayout();
    auto* loadingView = new QWidget();
    auto* loadingLayout = new QVBoxLayout(loadingView);
    auto* spinner = new Spinner(loadingView);
    spinner->setObjectName(QStringLiteral("acctVoucherLoading"));
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);

    auto* content = new QWidget();
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    auto* card = new Card();
    header_ = new QLabel();
    header_->setObjectName(QStringLiteral("acctVoucherHeader"));
    header_->setTextFormat(Qt::PlainText);
    header_->setWordWrap(true);
    card->body()->addWidget(header_);
    body->addWidget(card);
    body->addWidget(sectionHeader(QStringLiteral("分录")));
    auto* linesCard = new Card();
    lines_ = linesCard->body();
    body->addWidget(linesCard);
    totals_ = new QLabel();
    totals_->setObjectName(QStringLiteral("acctVoucherTotals"));
    totals_->setTextFormat(Qt::PlainText);
    totals_->setAlignment(Qt::AlignRight);
    body->addWidget(totals_);
    body->addStretch(1);
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);

    // Children before they join the stack: a stack that is in no layout yet shows its first widget,
    // which would flash up as a window of its own.
    loadingView->setParent(this);
    scroll->setParent(this);
    stack_->addWidget(loadingView);
    stack_->addWidget(scroll);
    layout->addLayout(stack_, 1);

    // Fallbacks until the voucher itself is read.
    status_ = json::text(json::member(opening_, "status"), status_);
    voucherNo_ = json::text(json::member(opening_, "voucher_no"));
    render();
    spawn(loadSubjects(), kWhere);
    if (voucherId_) spawn(loadDetail(), kWhere);
}

QCoro::Task<> AcctVoucherEditPage::loadSubjects() {
    const PageGuard page = guardPage(this);
    const AcctResult result = co_await page(AcctService::subjects(phone_, ledgerId_));
    subjects_ = result.success() ? result.list() : Json::array();
    render();
}

QCoro::Task<> AcctVoucherEditPage::loadDetail() {
    if (!voucherId_) co_return;
    const PageGuard page = guardPage(this);
    loading_ = true;
    render();
    const AcctResult result = co_await page(AcctService::voucher(phone_, ledgerId_, *voucherId_));
    loading_ = false;
    applyDetail(result.success() ? result.data() : Json::object());
    render();
}

void AcctVoucherEditPage::applyDetail(const Json& data) {
    status_ = json::text(json::member(data, "status"), json::text(json::member(opening_, "status"), status_));
    voucherNo_ =
        json::text(json::member(data, "voucher_no"), json::text(json::member(opening_, "voucher_no")));
    voucherDate_ = json::text(json::member(data, "voucher_date"), voucherDate_);
    summary_ = json::text(json::member(data, "summary"));
    entries_ = Json::array();
    const Json& lines = json::member(data, "entries");
    if (lines.is_array()) {
        for (const Json& line : lines)
            if (line.is_object()) entries_.push_back(line);
    }
}

void AcctVoucherEditPage::render() {
    bar_->setTitle(voucherNo_.isEmpty() ? QStringLiteral("新建凭证") : QStringLiteral("凭证 ") + voucherNo_);
    stack_->setCurrentIndex(loading_ ? 0 : 1);

    QStringList header{QStringLiteral("日期：") + voucherDate_,
                       QStringLiteral("状态：") + acctVoucherStatusText(status_.trimmed().toUpper())};
    if (!summary_.isEmpty()) header.append(QStringLiteral("摘要：") + summary_);
    header_->setText(header.join(QLatin1Char('\n')));

    while (QLayoutItem* item = lines_->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    auto* grid = new QWidget();
    auto* table = new QGridLayout(grid);
    table->setContentsMargins(0, 0, 0, 0);
    table->setHorizontalSpacing(12);
    table->setVerticalSpacing(8);
    table->setColumnStretch(0, 2);
    table->setColumnStretch(1, 3);
    const QStringList heads{QStringLiteral("摘要"), QStringLiteral("科目"), QStringLiteral("借方"),
                            QStringLiteral("贷方")};
    for (int column = 0; column < heads.size(); ++column) {
        QLabel* head = cell(heads[column], QStringLiteral("acctVoucherHead"),
                            column >= 2 ? Qt::AlignRight : Qt::AlignLeft);
        table->addWidget(head, 0, column);
    }
    Money debits;
    Money credits;
    int row = 1;
    for (const Json& line : entries_) {
        const QString code = json::text(json::member(line, "subject_code")).trimmed();
        QString subject = code;
        for (const Json& s : subjects_) {
            if (s.is_object() && json::text(json::member(s, "code")) == code) {
                subject += QStringLiteral(" ") + json::text(json::member(s, "name"));
                break;
            }
        }
        const QString prefix = QStringLiteral("acctVoucherLine%1").arg(row);
        table->addWidget(cell(json::text(json::member(line, "summary")), prefix + QStringLiteral("Summary")),
                         row, 0);
        table->addWidget(cell(subject, prefix + QStringLiteral("Subject")), row, 1);
        table->addWidget(
            cell(sideText(json::member(line, "debit")), prefix + QStringLiteral("Debit"), Qt::AlignRight),
            row, 2);
        table->addWidget(
            cell(sideText(json::member(line, "credit")), prefix + QStringLiteral("Credit"), Qt::AlignRight),
            row, 3);
        debits = debits.tryAdd(sideAmount(json::member(line, "debit"))).value_or(debits);
        credits = credits.tryAdd(sideAmount(json::member(line, "credit"))).value_or(credits);
        ++row;
    }
    if (entries_.empty()) {
        table->addWidget(cell(QStringLiteral("暂无分录"), QStringLiteral("acctVoucherNoLines")), 1, 0, 1, 4);
    }
    lines_->addWidget(grid);
    totals_->setText(
        QStringLiteral("借方合计 %1 ／ 贷方合计 %2").arg(formatFixed(debits, 2), formatFixed(credits, 2)));
}
