/*
 * Applies the rules of a voucher as functions that keep no state: which status may follow which,
 * whether the entries balance, and how numbers are given. The numbering functions build on one
 * another: voucherNumber writes the form, voucherSequence reads it back using the same writer, and
 * nextVoucherNumber goes one past the highest sequence it can read. Refusals come back as empty
 * optionals or as a BalanceIssue, and nothing is stored or changed here.
 */
#include "service/acct/engine/voucher.h"

namespace accounting {

namespace {

const QString kNumberPrefix = QStringLiteral("记-");

}  // namespace

std::optional<VoucherStatus> voucherStatusFromText(QStringView text) {
    if (text == u"DRAFT") return VoucherStatus::draft;
    if (text == u"AUDITED") return VoucherStatus::audited;
    if (text == u"POSTED") return VoucherStatus::posted;
    if (text == u"REVERSED") return VoucherStatus::reversed;
    return std::nullopt;
}

QString voucherStatusText(VoucherStatus status) {
    switch (status) {
    case VoucherStatus::draft:
        return QStringLiteral("DRAFT");
    case VoucherStatus::audited:
        return QStringLiteral("AUDITED");
    case VoucherStatus::posted:
        return QStringLiteral("POSTED");
    case VoucherStatus::reversed:
        // Leaves the switch for the final return, so the function has a value on every path. A
        // status added to the enum without a case here would also come out as REVERSED.
        break;
    }
    return QStringLiteral("REVERSED");
}

bool inBooks(VoucherStatus status) {
    return status == VoucherStatus::posted || status == VoucherStatus::reversed;
}

std::optional<VoucherStatus> transition(VoucherStatus from, VoucherAction action) {
    struct Step {
        VoucherStatus from;
        VoucherAction action;
        VoucherStatus to;
    };
    // A move is allowed exactly when it has a row here. A draft with the action post matches none,
    // so it cannot skip the audited status.
    static constexpr Step kSteps[] = {
        {VoucherStatus::draft, VoucherAction::submit, VoucherStatus::audited},
        {VoucherStatus::audited, VoucherAction::post, VoucherStatus::posted},
        {VoucherStatus::posted, VoucherAction::reverse, VoucherStatus::reversed},
    };
    for (const Step& step : kSteps) {
        if (step.from == from && step.action == action) return step.to;
    }
    return std::nullopt;
}

bool isDeletable(VoucherStatus status) { return status == VoucherStatus::draft; }

bool isReplaceableFromRecord(VoucherStatus status) { return status == VoucherStatus::draft; }

std::optional<BalanceIssue> checkBalanced(std::span<const Entry> entries, const Chart& chart) {
    if (entries.size() < 2 || entries.size() > kMaxEntries) return BalanceIssue{BalanceProblem::entryCount};
    Money debits;
    Money credits;
    int index = 0;
    for (const Entry& entry : entries) {
        // The lambda copies index when it is made, so it is made anew for each entry; one made
        // before the loop would report entry 0 every time.
        const auto at = [index](BalanceProblem problem) { return BalanceIssue{problem, index}; };
        if (entry.debit.isNegative() || entry.credit.isNegative() || entry.debit > kMaxEntryAmount ||
            entry.credit > kMaxEntryAmount)
            return at(BalanceProblem::amountOutOfRange);
        // True when both sides are zero or both are filled. Debit 100 with credit 0 compares false
        // with true and passes. Negative amounts are already out, so the filled side is above
        // zero.
        if (entry.debit.isZero() == entry.credit.isZero()) return at(BalanceProblem::oneSide);
        const Subject* subject = entry.subjectCode.isEmpty() ? nullptr : chart.find(entry.subjectCode);
        if (!subject) return at(BalanceProblem::unknownSubject);
        if (!subject->isLeaf) return at(BalanceProblem::notLeaf);
        if (!subject->isActive) return at(BalanceProblem::inactiveSubject);
        // tryAdd gives nothing when the sum does not fit, and the totals are replaced only after
        // both additions have succeeded.
        const std::optional<Money> debit = debits.tryAdd(entry.debit);
        const std::optional<Money> credit = credits.tryAdd(entry.credit);
        if (!debit || !credit) return at(BalanceProblem::overflow);
        debits = *debit;
        credits = *credit;
        ++index;
    }
    if (debits != credits) return BalanceIssue{BalanceProblem::unbalanced};
    return std::nullopt;
}

QString voucherNumber(Period period, qint64 sequence) {
    return kNumberPrefix + QStringLiteral("%1%2-%3")
                               .arg(period.year, 4, 10, QLatin1Char('0'))
                               .arg(period.month, 2, 10, QLatin1Char('0'))
                               .arg(sequence, 4, 10, QLatin1Char('0'));
}

std::optional<qint64> voucherSequence(Period period, QStringView number) {
    // Sequence 0 is written as exactly four digits, so cutting four characters leaves the month's
    // head, such as "记-202603-".
    const QString head = voucherNumber(period, 0).chopped(4);
    if (!number.startsWith(head)) return std::nullopt;
    const QStringView digits = number.mid(head.size());
    // Four digits are the minimum, not the exact length: the number after 9999 ends in 10000 and
    // has to be read back too.
    if (digits.size() < 4) return std::nullopt;
    for (const QChar c : digits) {
        // toLongLong alone would also accept a sign, so "+123" would count as a sequence without
        // this test.
        if (c < u'0' || c > u'9') return std::nullopt;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Digits too many for a qint64 clear ok, and the number is then treated as not well formed.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString nextVoucherNumber(Period period, const QStringList& numbersOfMonth) {
    // Follows the highest sequence and not the count, so gaps stay open: after 0001 and 0003 comes
    // 0004. A month without readable numbers starts at 0001.
    qint64 last = 0;
    for (const QString& number : numbersOfMonth) {
        const std::optional<qint64> sequence = voucherSequence(period, number);
        if (sequence && *sequence > last) last = *sequence;
    }
    return voucherNumber(period, last + 1);
}

QString entrySubjectCodes(std::span<const Entry> entries) {
    QStringList codes;
    for (const Entry& entry : entries) {
        const QString code = entry.subjectCode.trimmed();
        if (!code.isEmpty() && !codes.contains(code)) codes.append(code);
    }
    return codes.join(u',');
}

bool keepsNumber(Period from, QDate day) { return from == periodOf(day); }

bool beforeBooksStart(QDate day, Period start) {
    if (start.year <= 0 || !day.isValid()) return false;
    const int startMonth = start.month >= 1 && start.month <= 12 ? start.month : 1;
    // The month decides only within the start year. With a start of March 2026, 2025-12-31 and
    // 2026-02-28 lie before it and 2026-03-01 does not.
    if (day.year() != start.year) return day.year() < start.year;
    return day.month() < startMonth;
}

}  // namespace accounting
