/*
 * Turns the result of a yearly bookkeeping check into a flat list of typed text lines and shows
 * them in a scrolling dialog. linesOf() alone decides wording and order, and appendGroup() adds
 * the vouchers of a group to it. The dialog gives each line a label styled by its kind, while
 * acctIntegrityDialogLines() returns the same texts without the kinds, so the two cannot drift
 * apart.
 */
#include "ui/acct/close/acct_integrity_dialog.h"

#include "ui/kit/app_colors.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kListedPerGroup = 50;

// How a line is drawn.
enum class LineKind { plain, voucher, summary, more, note };

struct Line {
    LineKind kind;
    QString text;
};

// A group of 53 gives 50 voucher lines, each followed by its summary line, then one closing line
// that names 53, the size of the whole group and not the 3 left out. With exactly 50 there is no
// closing line, and an empty group adds nothing.
void appendGroup(QList<Line>& lines, const QList<AcctVoucherPair>& group) {
    for (int i = 0; i < group.size() && i < kListedPerGroup; ++i) {
        lines.append({LineKind::voucher, u"· "_s + group[i].label});
        lines.append({LineKind::summary, u"摘要："_s + (group[i].summary.isEmpty() ? u"---"_s : group[i].summary)});
    }
    if (group.size() > kListedPerGroup) {
        lines.append({LineKind::more, u"… 等 %1 张（其余可在「记账凭证」列表按状态查看）"_s.arg(group.size())});
    }
}

QList<Line> linesOf(const AcctIntegrityReport& report) {
    QList<Line> lines;
    lines.append({LineKind::plain, u"检查范围：%1 年度，共 %2 张凭证"_s.arg(report.year).arg(report.total)});
    const int missing = int(report.missingAttachments.size());
    // The advice in brackets appears from one voucher up; at 0 the line still stands, so the
    // reader sees that the check was made.
    lines.append({LineKind::plain, u"· 已记账但缺原始凭证附件：%1 张"_s.arg(missing) +
                                       (missing >= 1 ? u"（建议补附件，依据 B4.1）"_s : QString())});
    appendGroup(lines, report.missingAttachments);
    const int drafts = int(report.drafts.size());
    const int audited = int(report.audited.size());
    lines.append({LineKind::plain, u"· 草稿未提交：%1 张；已审核未记账：%2 张"_s.arg(drafts).arg(audited) +
                                       (drafts + audited >= 1 ? u"（建议及时完成流程才可结账）"_s : QString())});
    appendGroup(lines, report.drafts);
    appendGroup(lines, report.audited);
    lines.append({LineKind::plain, u"· 凭证号连续性："_s +
                                       (report.gaps.isEmpty() ? u"各期间连续"_s : report.gaps.join(u"；"_s))});
    lines.append({LineKind::note,
                  u"说明：账目混乱、成本资料残缺等情形，税务机关有权按《税收征收管理法》第35条核定应纳税额。"_s});
    return lines;
}

}  // namespace

QStringList acctIntegrityDialogLines(const AcctIntegrityReport& report) {
    QStringList out;
    for (const Line& line : linesOf(report)) out.append(line.text);
    return out;
}

QCoro::Task<> showAcctIntegrityDialog(QWidget* parent, AcctIntegrityReport report) {
    auto* dialog = new AppDialog(parent, AppDialog::Placement::centered,
                                 {.dismissOnOutsideClick = false, .escapeDismisses = true});
    dialog->setObjectName(u"acct_integrity_dialog"_s);
    dialog->setPreferredWidth(420);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    auto* title = new QLabel(u"账目完整性检查"_s);
    title->setObjectName(u"dialogTitle"_s);
    title->setProperty("acctText", u"heading"_s);
    layout->addWidget(title);

    auto* content = new QWidget();
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    for (const Line& line : linesOf(report)) {
        auto* label = new QLabel(line.text);
        // Labels and summaries come from the vouchers. With automatic detection, a text that looks
        // like rich text would be drawn as such instead of being shown character by character.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setProperty("integrityLine", true);
        // Voucher and closing lines share one style. The switch has no default, so a compiler with
        // enum warnings points here when a kind is added.
        switch (line.kind) {
        case LineKind::plain:
            label->setProperty("acctText", u"body14"_s);
            break;
        case LineKind::voucher:
        case LineKind::more:
            label->setProperty("acctText", u"integrityVoucher"_s);
            break;
        case LineKind::summary:
            label->setProperty("acctText", u"integritySummary"_s);
            break;
        case LineKind::note:
            label->setProperty("acctText", u"integrityNote"_s);
            break;
        }
        lines->addWidget(label);
    }
    layout->addWidget(new DialogScrollArea(content), 1);

    auto* close = new QPushButton(u"关闭"_s);
    close->setObjectName(u"acct_integrity_close"_s);
    close->setCursor(Qt::PointingHandCursor);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    co_await openDialog(dialog);
}
