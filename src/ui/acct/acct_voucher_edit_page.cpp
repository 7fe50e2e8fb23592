/*
 * Shows one voucher read-only, from the values it was opened with until the stored ones arrive.
 * Two independent coroutines, for subject names and for voucher details, write into members and
 * then call render(), which redraws the whole page from voucher_, subjects_ and loading_. They may
 * finish in either order, because render() relies on nothing but those members. The details load
 * runs only for a voucher with an id; without one the page stays on its opening values.
 */
#include "ui/acct/acct_voucher_edit_page.h"

#include "base/money.h"
#include "base/spawn.h"
#include "core/acct/acct_text.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/spinner.h"
#include "ui/kit/table_kit.h"
#include "ui/kit/ui_kit.h"

#include <QDate>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kWhere = QStringLiteral("凭证页");

}  // namespace

// The initialiser order matters: opening_ is declared before voucher_, which starts as a copy of
// it. Today's date is passed along when the opening values are read, and an absent voucher is read
// as a default Json.
AcctVoucherEditPage::AcctVoucherEditPage(QString phone, qint64 ledgerId, std::optional<Json> voucher,
                                         int pageYear, std::optional<int> pageMonth, QWidget* parent)
    : QWidget(parent),
      phone_(std::move(phone)),
      ledgerId_(ledgerId),
      // Read once here: the screen keeps no JSON.
      opening_(acctVoucherOpening(voucher.value_or(Json()),
                                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))),
      voucher_(opening_),
      pageYear_(pageYear),
      pageMonth_(pageMonth) {
    setObjectName(QStringLiteral("acctVoucherEditPage"));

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
    // The order of these columns must match LineColumn: kSubjectColumn is handed to styleTable()
    // as an index, and lineText() looks cells up by the same enum.
    lines_ = new RowTableModel<AcctVoucherLine>(
        {
            {.title = QStringLiteral("摘要"),
             .text = [](const AcctVoucherLine& line) { return line.summary; }},
            {.title = QStringLiteral("科目"),
             .text =
                 [this](const AcctVoucherLine& line) {
                     // Looked up when the cell is asked for its text, not when the rows are set,
                     // so names that arrive later show up after the next render().
                     return acctSubjectText(line.subjectCode, subjects_);
                 }},
            {.title = QStringLiteral("借方"),
             .format = CellFormat::debitCredit,
             .money = [](const AcctVoucherLine& line) { return line.debit; }},
            {.title = QStringLiteral("贷方"),
             .format = CellFormat::debitCredit,
             .money = [](const AcctVoucherLine& line) { return line.credit; }},
        },
        this);
    linesView_ = new QTableView();
    linesView_->setObjectName(QStringLiteral("acctVoucherLines"));
    linesView_->setModel(lines_);
    styleTable(linesView_, kSubjectColumn);
    // The page scrolls, not the table.
    linesView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    linesCard->body()->addWidget(linesView_);
    noLines_ = new QLabel(QStringLiteral("暂无分录"));
    noLines_->setObjectName(QStringLiteral("acctVoucherNoLines"));
    noLines_->setTextFormat(Qt::PlainText);
    linesCard->body()->addWidget(noLines_);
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

    // QCoro tasks run at once up to their first suspension, and both loads call render(). They
    // therefore start last, when the widgets it touches exist.
    render();
    spawn(loadSubjects(), kWhere);
    if (voucher_.id) spawn(loadDetail(), kWhere);
}

QCoro::Task<> AcctVoucherEditPage::loadSubjects() {
    const PageGuard page = guardPage(this);
    // May finish while the details are still loading; render() then leaves the spinner up, because
    // loading_ is still set.
    subjects_ = co_await page(loadAcctSubjectNames(phone_, ledgerId_));
    render();
}

QCoro::Task<> AcctVoucherEditPage::loadDetail() {
    if (!voucher_.id) co_return;
    const PageGuard page = guardPage(this);
    loading_ = true;
    render();
    // Hands over opening_, not voucher_, so the fallbacks are the values the screen was opened
    // with.
    voucher_ = co_await page(loadAcctVoucher(phone_, ledgerId_, opening_));
    loading_ = false;
    render();
}

QString AcctVoucherEditPage::lineText(int line, LineColumn column) const {
    // Reads the model's display text, so formatted money columns come back as the table shows
    // them.
    return lines_->index(line, column).data().toString();
}

void AcctVoucherEditPage::render() {
    bar_->setTitle(voucher_.voucherNo.isEmpty() ? QStringLiteral("新建凭证")
                                                : QStringLiteral("凭证 ") + voucher_.voucherNo);
    // The indexes follow the order in which the constructor added the views: 0 the spinner, 1 the
    // content.
    stack_->setCurrentIndex(loading_ ? 0 : 1);

    // The status is trimmed and upper-cased before the lookup, so " draft " and "DRAFT" are looked
    // up alike.
    QStringList header{QStringLiteral("日期：") + voucher_.voucherDate,
                       QStringLiteral("状态：") + acctVoucherStatusText(voucher_.status.trimmed().toUpper())};
    if (!voucher_.summary.isEmpty()) header.append(QStringLiteral("摘要：") + voucher_.summary);
    header_->setText(header.join(QLatin1Char('\n')));

    lines_->setRows(voucher_.lines);
    linesView_->setVisible(!voucher_.lines.isEmpty());
    noLines_->setVisible(voucher_.lines.isEmpty());
    // The order counts: row heights depend on the rows just set, and the fixed height on those row
    // heights. With its scroll bar off, the table would cut off lines if the height were not
    // renewed on each render.
    linesView_->resizeRowsToContents();
    linesView_->setFixedHeight(tableFullHeight(linesView_));
    totals_->setText(QStringLiteral("借方合计 %1 ／ 贷方合计 %2")
                         .arg(formatFixed(voucher_.debitTotal(), 2), formatFixed(voucher_.creditTotal(), 2)));
}
