/*
 * Provides the action sheet of a record row and the wording used around its voucher, its deletion
 * and its conversion to a draft. The sheet only reports which action was picked; carrying it out
 * is left to the caller. The text functions work from their arguments alone and keep no state. The
 * tooltip and the sheet header share one status word, so changing that word changes both.
 */
#include "ui/ledger/record_entry_actions.h"

#include "base/acct_books_start_text.h"
#include "ui/kit/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Used both when there is no outcome at all and when an outcome of an otherwise unhandled status
// brings no message.
const QString kDraftFailed = QStringLiteral("转为草稿凭证失败，请稍后重试");

// The sheet of a record's long press.
class RecordActionSheet : public ValueDialog<RecordRowAction> {
public:
    // Without offerDraft the sheet holds just the header, the divider and the delete button.
    RecordActionSheet(QWidget* parent, const QString& header, bool offerDraft)
        : ValueDialog<RecordRowAction>(parent, Placement::bottomSheet,
                                       {.dismissOnOutsideClick = true, .escapeDismisses = true}) {
        setObjectName(QStringLiteral("recordActionSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8, 0, 12);
        layout->setSpacing(0);
        auto* title = new QLabel(header);
        title->setObjectName(QStringLiteral("sheetTitle"));
        // The header can contain a category name, and a label left to detect the format itself
        // would render something like "<b>" as markup instead of showing it.
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        layout->addWidget(title);

        if (offerDraft) {
            auto* draft = new QPushButton();
            draft->setObjectName(QStringLiteral("recordActionDraft"));
            // The button has no text of its own, as its two lines are child labels with separate
            // styles, so the accessible name has to be given explicitly.
            draft->setAccessibleName(QStringLiteral("转为草稿凭证"));
            auto* lines = new QVBoxLayout(draft);
            lines->setContentsMargins(20, 10, 20, 10);
            lines->setSpacing(2);
            auto* name = new QLabel(QStringLiteral("转为草稿凭证"));
            name->setObjectName(QStringLiteral("recordActionTitle"));
            auto* subtitle =
                new QLabel(QStringLiteral("按「类别 → 科目映射」生成一张草稿；已绑定的附件随之绑定"));
            subtitle->setObjectName(QStringLiteral("recordActionSubtitle"));
            subtitle->setWordWrap(true);
            for (QLabel* label : {name, subtitle}) {
                // Lets mouse events pass through the labels to the button beneath, so that the
                // whole area behaves as one button.
                label->setAttribute(Qt::WA_TransparentForMouseEvents);
                lines->addWidget(label);
            }
            connect(draft, &QPushButton::clicked, this,
                    [this] { finishWith(RecordRowAction::convertToDraft); });
            layout->addWidget(draft);
        }
        auto* divider = new QFrame();
        divider->setObjectName(QStringLiteral("recordActionDivider"));
        divider->setFixedHeight(1);
        layout->addWidget(divider);
        auto* remove = new QPushButton(QStringLiteral("删除"));
        remove->setObjectName(QStringLiteral("recordActionDelete"));
        // No question is asked at this point; the sheet closes with the choice, and the text for a
        // confirmation comes from recordDeleteQuestion.
        connect(remove, &QPushButton::clicked, this, [this] { finishWith(RecordRowAction::remove); });
        layout->addWidget(remove);
    }
};

}  // namespace

// The comparison is case-sensitive, so "draft" in lower case gets the general word at the end, as
// does an empty or unknown status.
QString recordVoucherStatusWord(const QString& status) {
    if (status == u"DRAFT") return QStringLiteral("草稿凭证");
    if (status == u"AUDITED") return QStringLiteral("审核中的凭证");
    if (status == u"POSTED") return QStringLiteral("记账凭证");
    if (status == u"REVERSED") return QStringLiteral("已红冲凭证");
    return QStringLiteral("已有凭证");
}

QString recordVoucherTooltip(const QString& status) {
    return QStringLiteral("已有") + recordVoucherStatusWord(status) + QStringLiteral("，点击查看");
}

// Whether the optional is set decides, not what it contains: an empty string still counts as
// having a voucher. In that case the category and amount are left out.
QString recordActionHeader(const RecordEntry& entry, const std::optional<QString>& voucherStatus) {
    if (voucherStatus) return QStringLiteral("该笔流水已有") + recordVoucherStatusWord(*voucherStatus);
    return entry.category + QStringLiteral(" ") + formatYuan(entry.amount);
}

QString recordDeleteQuestion(const RecordEntry& entry) {
    QString text = QStringLiteral("确定要删除这条") +
                   (entry.isExpense ? QStringLiteral("支出") : QStringLiteral("收入")) +
                   QStringLiteral("记录吗？\n\n分类：") + entry.category + QStringLiteral("\n金额：") +
                   formatYuan(entry.amount);
    if (!entry.description.isEmpty()) text += QStringLiteral("\n备注：") + entry.description;
    return text;
}

QString recordDraftClosedToast(const QString& period) {
    return period + QStringLiteral(" 期间已结账，不能把该笔流水转为草稿凭证");
}

QString recordDraftToast(const std::optional<AcctRecordDraftOutcome>& outcome, const QString& period,
                         const QString& category, bool isExpense) {
    // Must come before the switch, which dereferences the outcome.
    if (!outcome) return kDraftFailed;
    switch (outcome->status) {
        // A new draft and a refreshed one give the same text, so the user is not told which of the
        // two happened.
        case AcctRecordDraftStatus::created:
        case AcctRecordDraftStatus::refreshed:
            return QStringLiteral("已生成草稿凭证（原附件已一并绑定为凭证附件）");
        // The message is examined before the month is blamed; in the other order a day before the
        // books start would be reported as a closed period.
        case AcctRecordDraftStatus::periodClosed:
            // A day before the books start is refused with the same code and a text of its own.
            if (acctIsBeforeBooksStartMessage(outcome->message)) return outcome->message;
            return recordDraftClosedToast(period);
        // Names the category together with the direction, because the user is sent to configure
        // the mapping for exactly that pair.
        case AcctRecordDraftStatus::noMapping:
            return QStringLiteral("该类别「") + category + QStringLiteral("」还没有配「类别 → 科目映射」（") +
                   (isExpense ? QStringLiteral("支出") : QStringLiteral("收入")) +
                   QStringLiteral("方向），请先到「类别与科目映射」页配置后再转草稿");
        case AcctRecordDraftStatus::notEnabled:
            return QStringLiteral("这个账本还没有启用合规记账（或查不到科目映射），无法生成凭证");
        // Any other status shows the outcome's own message, so a status added later is still
        // reported without a case here, with the failure text as fallback.
        default:
            return outcome->message.isEmpty() ? kDraftFailed : outcome->message;
    }
}

QCoro::Task<std::optional<RecordRowAction>> showRecordActionSheet(QWidget* parent, QString header,
                                                                  bool offerDraft) {
    // An empty optional as the result means the sheet was dismissed, which the caller has to tell
    // apart from either action.
    co_return co_await openValueDialog<RecordRowAction>(new RecordActionSheet(parent, header, offerDraft));
}
