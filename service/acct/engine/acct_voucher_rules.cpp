/*
 * Decides what a voucher may contain and what may be done to it, from plain values passed in.
 * Hand-entered lines are checked one by one and then summed for balance; red entries are derived
 * from an original by negation. Attachment changes depend on text times: the time chosen when
 * binding to a posted voucher is what later lets the unbind rule tell added material from the
 * documents it was posted with.
 */
#include "service/acct/engine/acct_voucher_rules.h"

#include <QDateTime>
#include <QRegularExpression>

namespace accounting {

// Each side is added with an overflow check, and one side failing voids both sums. No entries give
// zero totals.
std::optional<EntryTotals> entryTotals(std::span<const Entry> entries) {
    EntryTotals totals;
    for (const Entry& entry : entries) {
        const std::optional<Money> debit = totals.debit.tryAdd(entry.debit);
        const std::optional<Money> credit = totals.credit.tryAdd(entry.credit);
        if (!debit || !credit) return std::nullopt;
        totals = {*debit, *credit};
    }
    return totals;
}

// Money counts millionths, so a cent is 10,000 micros: 1.23 is 1,230,000 and passes, 1.235 leaves
// 5,000 and fails. Negative amounts work too, as their remainder is also zero.
bool isWholeCents(Money amount) {
    return amount.micros() % 10'000 == 0;
}

std::optional<EntryIssue> checkManualEntries(std::span<const Entry> entries, const Chart& chart) {
    if (entries.size() < 2 || entries.size() > kMaxEntries) return EntryIssue{EntryProblem::entryCount};
    int index = 0;
    for (const Entry& entry : entries) {
        const auto at = [index, &entry](EntryProblem problem) {
            return EntryIssue{problem, index, {}, entry.subjectCode};
        };
        if (entry.debit.isNegative() || entry.credit.isNegative()) return at(EntryProblem::negative);
        if (!isWholeCents(entry.debit) || !isWholeCents(entry.credit)) return at(EntryProblem::subCent);
        // Negatives are already refused above, so an upper bound alone is enough here.
        if (entry.debit > kMaxEntryAmount || entry.credit > kMaxEntryAmount)
            return at(EntryProblem::tooLarge);
        if (!entry.debit.isZero() && !entry.credit.isZero()) return at(EntryProblem::bothSides);
        if (entry.debit.isZero() && entry.credit.isZero()) return at(EntryProblem::neitherSide);
        const Subject* subject = entry.subjectCode.isEmpty() ? nullptr : chart.find(entry.subjectCode);
        if (!subject) return at(EntryProblem::unknownSubject);
        if (!subject->isLeaf) return at(EntryProblem::notLeaf);
        if (!subject->isActive) return at(EntryProblem::inactiveSubject);
        ++index;
    }
    const std::optional<EntryTotals> totals = entryTotals(entries);
    if (!totals) return EntryIssue{EntryProblem::overflow};
    // Compared exactly, with no tolerance: 100.00 against 99.99 is unbalanced, and both sums go
    // back with entry -1.
    if (totals->debit != totals->credit) return EntryIssue{EntryProblem::unbalanced, -1, *totals};
    return std::nullopt;
}

}  // namespace accounting

namespace accounting {

namespace {

bool saysCorrection(const QString& text) {
    return text.contains(QStringLiteral("更正")) || text.contains(QStringLiteral("订正"));
}

}  // namespace

// Besides red vouchers, an original already marked reversed passes. The correction wording is
// looked for only when neither status nor source settles it.
bool submitWithoutAttachmentAllowed(const Voucher& voucher, std::span<const Entry> entries) {
    if (voucher.reversalOf || voucher.source == kReverseSource || voucher.status == VoucherStatus::reversed)
        return true;
    if (voucher.source == kCarryForwardSource || voucher.source == kDepreciationSource) return true;
    for (const Entry& entry : entries) {
        if (saysCorrection(entry.summary)) return true;
    }
    return saysCorrection(voucher.remark);
}

// Amounts keep their side: a debit of 100.00 becomes a debit of -100.00, not a credit. Balance is
// preserved, but checkManualEntries would refuse these lines as negative.
std::vector<Entry> redEntries(const QString& originalNo, std::span<const Entry> entries) {
    std::vector<Entry> out;
    for (const Entry& entry : entries) {
        out.push_back({QStringLiteral("冲销 ") + originalNo + QStringLiteral("：") + entry.summary,
                       entry.subjectCode, -entry.debit, -entry.credit});
    }
    return out;
}

std::optional<QString> reversalReason(const QString& text) {
    const QString reason = text.trimmed();
    // size() counts UTF-16 units, so a character outside the basic plane uses two of the 200;
    // deleteReason counts code points instead.
    if (reason.isEmpty() || reason.size() > 200) return std::nullopt;
    return reason;
}

std::optional<QString> deleteReason(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // The copy is needed because replace edits in place. Collapsing comes before counting, so a
    // long run of blanks costs one code point.
    const QString reason = QString(text).replace(blanks, QStringLiteral(" ")).trimmed();
    const qsizetype codePoints = reason.toUcs4().size();
    if (codePoints < 1 || codePoints > 50) return std::nullopt;
    return reason;
}

}  // namespace accounting

namespace accounting {

std::optional<QString> attachmentChangeRefusal(AttachmentChange change, const Voucher& voucher,
                                               const AttachmentChangeInput& attachment) {
    if (!attachment.owned) return QStringLiteral("附件不存在或无权使用");
    if (change == AttachmentChange::bind) {
        if (attachment.boundAt) return QStringLiteral("该附件已挂接到本凭证");
        return std::nullopt;
    }
    if (!attachment.boundAt) return QStringLiteral("该附件未挂接到本凭证");
    // Equality counts as bound before posting: with posting at 10:00:00, a document bound at
    // 10:00:00 stays and one bound at 10:00:01 can be released. The fixed-width format makes text
    // order match time order.
    if (voucher.status == VoucherStatus::posted && *attachment.boundAt <= voucher.postedAt)
        return QStringLiteral("已记账凭证不能解绑原始凭证");
    return std::nullopt;
}

bool attachmentChangesRefused(const Voucher& voucher) {
    return voucher.status == VoucherStatus::reversed;
}

// Times have whole seconds, so a bind in the posting second, or under a clock running behind, is
// moved to one second after posting: posted 10:00:05 and now 10:00:03 gives 10:00:06. An
// unreadable posting time leaves `now` unchanged.
QString attachmentBindTime(const Voucher& voucher, const QString& now) {
    if (voucher.status != VoucherStatus::posted || voucher.postedAt.isEmpty() || now > voucher.postedAt)
        return now;
    const QDateTime posted = QDateTime::fromString(voucher.postedAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!posted.isValid()) return now;
    return posted.addSecs(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace accounting
