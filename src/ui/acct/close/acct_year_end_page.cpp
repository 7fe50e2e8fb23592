/*
 * Builds the year-end page: a year chooser above either the carry forward or the archive ledger,
 * drawn from the state that AcctYearEnd holds. A change of that state or of the tab ends in
 * render(), which rebuilds the chooser and the whole column, so widgets made there must not be
 * kept between draws. The buttons start coroutines that ask the user, call AcctYearEnd or
 * AcctHandovers and report by toast; after a destruction request or a new handover they load the
 * year again.
 */
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/close/acct_year_end_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/acct_download.h"
#include "core/acct/acct_guide.h"
#include "core/acct/archives/acct_archive_keep.h"
#include "ui/acct/acct_guide_card.h"
#include "ui/acct/archives/acct_handover_dialogs.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/clear_layout.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/form_kit.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"
#include "ui/ports/acct_pages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAcctYearEndPageWhere = u"期末结转与会计档案"_s;

using acct_parts::roleLabel;

// Read afresh at each call, so a page left open past midnight offers the new day. The pattern
// matches the format the dialog's date label asks for: 5 March 2025 gives 2025-03-05.
QString acctYearEndPageTodayText() {
    return Clock::instance().now().date().toString(u"yyyy-MM-dd"_s);
}

class DestroyDialog : public FormDialog<AcctDestroyForm> {
public:
    DestroyDialog(QWidget* parent, const QString& today)
        : FormDialog<AcctDestroyForm>(parent,
                                      {.title = u"档案鉴定与销毁申请"_s,
                                       .saveText = u"提交申请"_s,
                                       .saveKey = u"archive_destroy_submit"_s,
                                       .width = 420,
                                       .dismiss = {.dismissOnOutsideClick = true}},
                                      [this] {
                                          // The lambda is handed to the base before the four
                                          // fields exist and reads them through this, so it may
                                          // run only after the constructor body has made them. It
                                          // returns the texts as typed; acctDestroyFormError()
                                          // judges them later, in destroy().
                                          return AcctDestroyForm{conclusion_->toPlainText(),
                                                                 appraiser_->text(), date_->text(),
                                                                 reason_->text()};
                                      }) {
        addWidget(
            roleLabel(u"按《会计档案管理办法》第十六条，销毁前应先完成鉴定并形成《会计档案鉴定意见书》；"
                      "经鉴定确无保存价值的才可以销毁。销毁需经单位负责人批准，系统只记录审批过程。"_s,
                      "muted13"));
        conclusion_ = new QPlainTextEdit();
        conclusion_->setObjectName(u"archive_appraisal_conclusion"_s);
        conclusion_->setPlaceholderText(u"例：已满保管期限，确无保存价值，同意销毁"_s);
        conclusion_->setFixedHeight(64);
        addField(u"鉴定意见（结论）"_s, conclusion_);
        appraiser_ = new QLineEdit();
        appraiser_->setObjectName(u"archive_appraiser"_s);
        addField(u"鉴定人（或多方共同鉴定人）"_s, appraiser_);
        date_ = new QLineEdit(today);
        date_->setObjectName(u"archive_appraisal_date"_s);
        addField(u"鉴定日期（yyyy-MM-dd）"_s, date_);
        reason_ = new QLineEdit();
        reason_->setObjectName(u"archive_destroy_reason"_s);
        addField(u"销毁原因"_s, reason_);
    }

private:
    QPlainTextEdit* conclusion_;
    QLineEdit* appraiser_;
    QLineEdit* date_;
    QLineEdit* reason_;
};

using acct_parts::keyed;

}  // namespace

QCoro::Task<std::optional<AcctDestroyForm>> showAcctDestroyDialog(QWidget* parent, QString today) {
    co_return co_await openValueDialog<AcctDestroyForm>(new DestroyDialog(parent, today));
}

// phone goes to two members in turn, so it is copied and not moved into the first. The AcctYearEnd
// object is a child of the page and goes with it. With showCarryForward false no tab bar is made:
// tabs_ stays null and the page has the archive alone.
AcctYearEndPage::AcctYearEndPage(QString phone, qint64 ledgerId, bool showCarryForward,
                                 std::optional<int> year, QWidget* parent)
    : QWidget(parent),
      yearEnd_(new AcctYearEnd(phone, ledgerId, year, this)),
      handovers_(phone, ledgerId),
      showCarryForward_(showCarryForward) {
    setObjectName(u"acctYearEndPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(showCarryForward ? u"期末结转与会计档案"_s : u"会计档案"_s));
    if (showCarryForward) {
        tabs_ = new QTabBar(this);
        tabs_->setObjectName(u"year_end_tabs"_s);
        tabs_->setExpanding(true);
        tabs_->setDrawBase(false);
        tabs_->addTab(u"期末结转"_s);
        tabs_->addTab(u"会计档案"_s);
        layout->addWidget(tabs_);
        // Connected after the tabs are added: the first addTab() makes that tab current and emits
        // currentChanged, and render() would then use years_ and body_ before they are set.
        connect(tabs_, &QTabBar::currentChanged, this, &AcctYearEndPage::render);
    }
    auto* yearRow = new QHBoxLayout();
    yearRow->setContentsMargins(16, 10, 16, 0);
    yearRow->addWidget(roleLabel(u"年度："_s, "body14"));
    years_ = new QComboBox();
    years_->setObjectName(u"year_end_year"_s);
    yearRow->addWidget(years_);
    yearRow->addStretch(1);
    layout->addLayout(yearRow);
    body_ = new ScrollColumn(kPageMaxWidth);
    body_->column()->setContentsMargins(16, 10, 16, 20);
    body_->column()->setSpacing(12);
    layout->addWidget(body_, 1);

    // activated comes from a choice by the user, not from setCurrentIndex(), so the rebuild in
    // render() cannot start another selectYear(). The year is taken from the item's data, since
    // the shown text has a suffix.
    connect(years_, &QComboBox::activated, this, [this](int index) {
        spawn(yearEnd_->selectYear(years_->itemData(index).toInt()), kAcctYearEndPageWhere);
    });
    connect(yearEnd_, &AcctYearEnd::changed, this, &AcctYearEndPage::render);
    render();
    spawn(AcctGuide::load(), kAcctYearEndPageWhere);
    spawn(yearEnd_->open(), kAcctYearEndPageWhere);
}

// The test of tabs_ covers a page made without tabs, which shows the archive. Index 0 is the carry
// forward because the constructor adds that tab first; a new order there has to be followed here.
bool AcctYearEndPage::showsCarryForward() const {
    return showCarryForward_ && tabs_ && tabs_->currentIndex() == 0;
}

void AcctYearEndPage::selectTab(int index) {
    if (tabs_) tabs_->setCurrentIndex(index);
}

void AcctYearEndPage::render() {
    {
        // Clearing and filling move the current index, so the chooser's signals are held back
        // until the selected year is set again. The blocker ends with the inner braces, before the
        // column is rebuilt.
        const QSignalBlocker block(years_);
        years_->clear();
        for (const int year : acctYearEndYearOptions(yearEnd_->currentYear(), yearEnd_->year(), yearEnd_->startYear()))
            years_->addItem(QString::number(year) + u" 年"_s, year);
        // The options have to include the selected year: findData() gives -1 for a missing one,
        // and the chooser would then show no year.
        years_->setCurrentIndex(years_->findData(yearEnd_->year()));
    }
    QVBoxLayout* column = body_->column();
    clearLayout(column);
    if (showsCarryForward()) {
        buildCarryForward(column);
    } else {
        buildArchive(column);
    }
    column->addStretch(1);
}

// Draws what AcctYearEnd knows at this moment; a new voucher number reaches the status line with a
// later draw. The button is there whatever that line says, so carryForward() has to deal with a
// refusal.
void AcctYearEndPage::buildCarryForward(QVBoxLayout* column) {
    const QString y = QString::number(yearEnd_->year());
    column->addWidget(new AcctGuideCard(u"年底要做两件事：结转 + 归档"_s,
                                        u"结转是把“收入/成本/"
                                        u"费用”这类科目清零并算出全年应税所得，系统可以一键生成结转凭证；归档"
                                        u"是把账簿、凭证、报表按年限存起来，"
                                        "税务和检查都可能调阅。"_s,
                                        u"财会字〔1997〕19号；《会计档案管理办法》"_s));
    auto* card = new Card();
    card->body()->setSpacing(10);
    card->body()->addWidget(roleLabel(u"期末结转（"_s + y + u" 年度）"_s, "title"));
    card->body()->addWidget(roleLabel(acctCarryForwardNote(yearEnd_->bookType()), "muted13"));
    card->body()->addWidget(roleLabel(
        u"什么时候做都行：结转凭证的日期固定是本年度 12 月 31 日，不用在 12 月 31 日当天守着——"
        "把 12 月的业务（含次年 1 月才拿到的单据）都记完之后再做即可。\n"
        "顺序要求：请先做本页的年末结转，再到「报表与月末结账」对 12 月执行月末结账；12 月一旦结账期间就锁定"
        "（没有反结账），先结账会导致此后再也无法生成结转凭证。"_s,
        "muted13"));
    auto* generate = primaryButton(u"一键生成期末结转凭证"_s);
    generate->setObjectName(u"carry_forward_generate"_s);
    generate->setFixedHeight(44);
    card->body()->addWidget(generate);
    auto* status =
        roleLabel(acctCarryForwardStatusLine(yearEnd_->carryVoucherNo(), yearEnd_->year()), "muted13");
    status->setObjectName(u"carry_forward_status"_s);
    card->body()->addWidget(status);
    auto* vouchers = new QPushButton(u"查看 "_s + y + u" 年 12 月的记账凭证"_s);
    vouchers->setObjectName(u"open_carry_voucher_list"_s);
    vouchers->setCursor(Qt::PointingHandCursor);
    card->body()->addWidget(vouchers, 0, Qt::AlignLeft);
    column->addWidget(card);
    connect(generate, &QPushButton::clicked, this, [this] { spawn(carryForward(), this, [] {}); });
    connect(vouchers, &QPushButton::clicked, this, [this] { spawn(openCarryVoucherList(), this, [] {}); });
}

// The retention card, the handover card and the ledger heading are added before the load state is
// looked at, so they stay in view while the ledger loads, fails or is empty.
void AcctYearEndPage::buildArchive(QVBoxLayout* column) {
    if (acctArchiveTipShown(yearEnd_->bookType(), showCarryForward_))
        column->addWidget(
            new AcctGuideCard(u"会计资料要按年限保管好"_s,
                              u"第三档账册（收支凭证粘贴簿 / 进货销货登记簿 / "
                              u"税控装置记录）没有会计科目，不需要做期末结转。这里只做会计资料的归档保管："
                              "把粘贴簿等会计资料按年限存起来，税务和检查都可能调阅。"_s,
                              u"《个体工商户建账管理暂行办法》第六条；《会计档案管理办法》"_s));
    auto* keep = new Card();
    keep->body()->setSpacing(4);
    keep->body()->addWidget(roleLabel(u"档案保存年限（默认按最长期限保管，避免合规风险）"_s, "title"));
    for (const QString& line :
         {u"· 会计凭证、会计账簿：30 年"_s, u"· 月度 / 季度 / 半年度财务报表：10 年"_s,
          u"· 年度财务报表：永久"_s, u"· 涉税资料（纳税申报表、完税凭证、发票）：10 年"_s,
          u"· 银行对账单、银行存款余额调节表：10 年"_s,
          u"· 会计档案移交清册：30 年；保管清册、销毁清册、鉴定意见书：永久"_s})
        keep->body()->addWidget(roleLabel(line, "body"));
    keep->body()->addWidget(roleLabel(
        u"依据《会计档案管理办法》第十四~"
        u"十六条与附表1：保管期限自会计年度终了后第一天算起，附表期限为最低保管期限，"
        "本产品一律按最长期限保管。永久保管的档案不得销毁；定期档案须保管期满、并完成鉴定形成《会计档案"
        "鉴定意见书》后，"
        "才可申报销毁。"_s,
        "muted"));
    column->addWidget(keep);
    column->addWidget(handoverCard());
    column->addWidget(roleLabel(u"归档台账（按保存年限）"_s, "title"));
    auto* groups = new QWidget();
    auto* groupsColumn = new QVBoxLayout(groups);
    groupsColumn->setContentsMargins(0, 0, 0, 0);
    groupsColumn->setSpacing(column->spacing());
    auto* ledger = new LoadStateStack(groups, {.compact = true,
                                               .retryText = QString(),
                                               .emptyText = u"暂无归档记录"_s,
                                               .failedKey = u"archive_error"_s,
                                               .emptyKey = u"archive_empty"_s});
    column->addWidget(ledger);
    ledger->showFor(yearEnd_->isLoading(), yearEnd_->errorText(), !yearEnd_->records().isEmpty());
    // Groups are filled in the content state alone. With no records at all, the stack's own empty
    // text shows and no headings are made; once there is a record, each group gets its heading,
    // and an empty one reads "（0 项）" with "暂无记录" under it.
    if (ledger->state() != LoadStateStack::State::content) return;
    for (const QString& group : acctArchiveGroupLabels()) {
        const QList<AcctArchiveRecord> records = acctArchiveGroupRecords(yearEnd_->records(), group);
        auto* heading = roleLabel(group + u"（%1 项）"_s.arg(records.size()), "title");
        heading->setObjectName(u"archive_group_"_s + group);
        groupsColumn->addWidget(heading);
        if (records.isEmpty()) groupsColumn->addWidget(roleLabel(u"暂无记录"_s, "muted13"));
        for (const AcctArchiveRecord& record : records) groupsColumn->addWidget(recordCard(record));
    }
}

QWidget* AcctYearEndPage::recordCard(const AcctArchiveRecord& record) {
    auto* card = new Card();
    auto* row = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(roleLabel(record.heading, "title14"));
    for (const QString& line : record.subtitleLines) texts->addWidget(roleLabel(line, "muted"));
    row->addLayout(texts, 1);
    const QString& keepUntil = record.keepUntil;
    // One function decides the right side of the card: a text from it takes the button's place,
    // and with none the request button appears.
    if (const std::optional<QString> closed = acctArchiveDestroyEntryText(keepUntil)) {
        auto* blocked = roleLabel(*closed, "muted");
        blocked->setObjectName(u"archive_destroy_blocked"_s);
        blocked->setWordWrap(false);
        row->addWidget(blocked, 0, Qt::AlignTop);
    } else {
        auto* request = new QPushButton(u"销毁申请"_s);
        request->setObjectName(u"archive_destroy_request"_s);
        request->setFlat(true);
        request->setCursor(Qt::PointingHandCursor);
        row->addWidget(request, 0, Qt::AlignTop);
        // The record is captured by copy: the reference points into a list that is gone once
        // buildArchive() returns, before a click can come.
        connect(request, &QPushButton::clicked, this,
                [this, record] { spawn(destroy(record), this, [] {}); });
    }
    card->body()->addLayout(row);
    return keyed(card, u"archive_record_"_s + record.idText);
}

// Asks first, then posts. The page draws the new status when AcctYearEnd emits changed, not from
// here. Cancelling ends the run with no message; a failure gives its reason by toast.
QCoro::Task<> AcctYearEndPage::carryForward() {
    const PageGuard page = guardPage(this);
    const int year = yearEnd_->year();
    // Posting the voucher cannot be undone: one confirmation.
    const bool confirmed = co_await page(showConfirmDialog(
        this,
        {.title = u"生成 %1 年度期末结转凭证？"_s.arg(year),
         .message =
             u"结转凭证日期为 %1-12-31，生成后直接记账、不能撤销；此后 %1 年度的凭证不能再新增、记账或红冲。"
             "请确认 %1 年的业务都已记完。"_s.arg(year),
         .confirmText = u"生成并记账"_s,
         .confirmKey = u"carry_forward_confirm"_s}));
    if (!confirmed) co_return;
    const AcctCarryForwardResult result = co_await page(yearEnd_->carryForward());
    if (result.error) {
        showAppToast(this, u"结转失败："_s + *result.error);
        co_return;
    }
    showAppToast(this, acctCarryForwardToast(result.voucherNo, year));
}

// The list opens on the selected year and month 12, where the voucher's fixed date of 31 December
// puts it. If the port holds no page, the click does nothing.
QCoro::Task<> AcctYearEndPage::openCarryVoucherList() {
    const PageGuard page = guardPage(this);
    if (!AcctPages::acctVoucherList) co_return;
    QWidget* list = AcctPages::acctVoucherList(yearEnd_->phone(), yearEnd_->ledgerId(), yearEnd_->year(), 12);
    Navigator* navigator = Navigator::of(this);
    if (!list || !navigator) co_return;
    co_await page(navigator->push(list));
}

// Takes the record by value, so the copy lives in the coroutine frame while the dialog and the
// request are waited for, even if render() replaces the cards meanwhile.
QCoro::Task<> AcctYearEndPage::destroy(AcctArchiveRecord record) {
    const PageGuard page = guardPage(this);
    const QString keepUntil = record.keepUntil;
    // Checked again at the click, as the card shows the state of its last draw. The card's text
    // and this reason come from two functions fed the same keepUntil, so they have to agree on
    // when a record may go.
    if (const std::optional<QString> reason = acctArchiveDestroyBlockReason(keepUntil)) {
        showAppToast(this, *reason);
        co_return;
    }
    const std::optional<AcctDestroyForm> form =
        co_await page(showAcctDestroyDialog(this, acctYearEndPageTodayText()));
    if (!form) co_return;
    // The form is judged after the dialog has closed, so an error ends the request here, before
    // anything is sent, and a new try starts with a fresh form.
    if (const std::optional<QString> error = acctDestroyFormError(*form)) {
        showAppToast(this, *error);
        co_return;
    }
    const std::optional<QString> refused = co_await page(yearEnd_->destroy(record, *form));
    if (refused) {
        showAppToast(this, *refused);
        co_return;
    }
    showAppToast(this, u"已提交销毁申请"_s);
    co_await page(yearEnd_->load());
}

QWidget* AcctYearEndPage::handoverCard() {
    auto* card = new Card();
    card->body()->setSpacing(8);
    card->body()->addWidget(roleLabel(u"档案移交登记（记录功能）"_s, "title"));
    card->body()->addWidget(roleLabel(
        u"档案本体由你自己保管（归档包下载到本机）——这里只登记「你把档案交给了谁」，并按《会计档案管理"
        u"办法》第十二条、第二十四条生成移交清册，"
        "供双方经办人与监督人签章留证；平台不留档、不代管，本记录在账号存在期间保留，完成注销后随该账号"
        "全部会计数据一并清除。"
        "登记后系统生成移交清册（一次性下载，30 分钟内有效），需要再取一份时可重新生成。"_s,
        "muted"));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // Each pair holds the button's text and its object name. The name also picks the handler, so
    // renaming a key here means changing the comparisons below.
    const std::pair<QString, QString> buttons[] = {{u"移交登记"_s, u"handover_entry_create"_s},
                                                   {u"移交记录"_s, u"handover_entry_records"_s},
                                                   {u"重新生成清册"_s, u"handover_entry_regenerate"_s}};
    for (const auto& [text, key] : buttons) {
        auto* button = new QPushButton(text);
        button->setObjectName(key);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
        if (key == u"handover_entry_create"_s) {
            connect(button, &QPushButton::clicked, this, [this] { spawn(registerHandover(), this, [] {}); });
        } else {
            const bool regenerate = key == u"handover_entry_regenerate"_s;
            connect(button, &QPushButton::clicked, this,
                    [this, regenerate] { spawn(openHandoverRecords(regenerate), this, [] {}); });
        }
    }
    card->body()->addLayout(row);
    return card;
}

// Runs in fixed steps: read the entries to pick from, ask for the form, register, fetch the
// receipt file, tell the user, load the year. A failure to read or to register stops the run with
// its error text. Once create() has succeeded the registration stands, so trouble with the file no
// longer stops it: the toast and the load still follow.
QCoro::Task<> AcctYearEndPage::registerHandover() {
    const PageGuard page = guardPage(this);
    const std::variant<QList<AcctHandoverPick>, QString> picks = co_await page(handovers_.picks());
    if (const QString* failed = std::get_if<QString>(&picks)) {
        showAppToast(this, u"读取归档台账失败："_s + *failed);
        co_return;
    }
    const std::optional<AcctHandoverFormInput> form = co_await page(showAcctHandoverCreateDialog(
        this, std::get<QList<AcctHandoverPick>>(picks), acctYearEndPageTodayText()));
    if (!form) co_return;
    const std::variant<AcctReceipt, QString> created = co_await page(handovers_.create(*form));
    if (const QString* failed = std::get_if<QString>(&created)) {
        showAppToast(this, u"移交登记失败："_s + *failed);
        co_return;
    }
    const AcctReceipt& receipt = std::get<AcctReceipt>(created);
    QString toast;
    // An empty address means registered, but with no file to fetch. The toast then names the
    // receipt number and points to the records, where the file can be made again without a new
    // registration.
    if (receipt.downloadUrl.isEmpty()) {
        toast = u"移交已登记（清册编号 "_s + receipt.receiptNo +
                u"），但暂时无法获取清册下载文件，请到「移交记录」重新生成清册"_s;
    } else {
        const AcctDownloadResult download =
            co_await page(downloadAndOpenAcctFile(receipt.downloadUrl, receipt.fileName));
        toast = download.success
                    ? u"移交已登记（清册编号 "_s + receipt.receiptNo + u"），"_s + download.message
                    : download.message;
    }
    showAppToast(this, toast);
    co_await page(yearEnd_->load());
}

// Serves two buttons. regenerateMode is only passed on to the dialog; what happens next hangs on
// the returned id alone: with an id the receipt is made again, with none the run ends.
QCoro::Task<> AcctYearEndPage::openHandoverRecords(bool regenerateMode) {
    const PageGuard page = guardPage(this);
    const std::variant<QList<AcctHandoverCard>, QString> cards = co_await page(handovers_.cards());
    if (const QString* failed = std::get_if<QString>(&cards)) {
        showAppToast(this, u"读取移交记录失败："_s + *failed);
        co_return;
    }
    const std::optional<qint64> id = co_await page(
        showAcctHandoverRecordsDialog(this, std::get<QList<AcctHandoverCard>>(cards), regenerateMode));
    if (id) co_await page(regenerateReceipt(*id));
}

// Unlike a new registration, this does not load the year afterwards: the record exists already and
// its receipt is made anew. With no download address there is nothing to open, so the user is
// asked to try later.
QCoro::Task<> AcctYearEndPage::regenerateReceipt(qint64 handoverId) {
    const PageGuard page = guardPage(this);
    const std::variant<AcctReceipt, QString> regenerated = co_await page(handovers_.regenerate(handoverId));
    if (const QString* failed = std::get_if<QString>(&regenerated)) {
        showAppToast(this, u"重新生成清册失败："_s + *failed);
        co_return;
    }
    const AcctReceipt& receipt = std::get<AcctReceipt>(regenerated);
    if (receipt.downloadUrl.isEmpty()) {
        showAppToast(this, u"暂时无法获取清册下载文件，请稍后重试"_s);
        co_return;
    }
    const AcctDownloadResult download =
        co_await page(downloadAndOpenAcctFile(receipt.downloadUrl, receipt.fileName));
    showAppToast(this, download.success
                           ? u"清册已重新生成（"_s + receipt.receiptNo + u"），"_s + download.message
                           : download.message);
}
