/*
 * Decides when a year may be carried forward, when a month may be closed and when an archive
 * record may be destroyed, and builds the entries of the carry-forward voucher. The deciding
 * functions work from a filled-in state or request and answer with the first problem they meet, so
 * the order of their tests decides what the user is told. carryForwardEntries walks the year's
 * movements once, closing each P&L leaf while summing what its target takes over, and then adds
 * the target lines. The caller gathers the facts and stores the results.
 */
#include "service/acct/engine/year_end_rules.h"

#include <QRegularExpression>

namespace accounting {

std::optional<CarryForwardProblem> carryForwardBlock(const CarryForwardState& state) {
    if (state.bookType == BookType::basic) return CarryForwardProblem::basicBooks;
    if (state.beforeBooks) return CarryForwardProblem::beforeBooks;
    if (state.alreadyCarried) return CarryForwardProblem::alreadyCarried;
    if (state.decemberClosed) return CarryForwardProblem::decemberClosed;
    if (state.unposted > 0) return CarryForwardProblem::unposted;
    if (state.nothingToCarry) return CarryForwardProblem::nothingToCarry;
    return std::nullopt;
}

namespace {

QString carrySummary(const QString& target) {
    // Chosen by target, so a leaf's closing line and the balancing line of its target carry the
    // same summary.
    return target == u"312" ? QStringLiteral("结转税后列支费用") : QStringLiteral("结转本年损益");
}

// One side of an entry for a signed amount: debit when above zero, credit when below.
Entry sided(const QString& summary, const QString& code, Money signedAmount) {
    Entry entry{summary, code, Money(), Money()};
    // Zero would take the debit branch and leave both sides zero, which checkBalanced refuses;
    // carryForwardEntries therefore skips zero amounts before it calls this.
    if (signedAmount.isNegative()) {
        entry.credit = -signedAmount;
    } else {
        entry.debit = signedAmount;
    }
    return entry;
}

}  // namespace

std::vector<Entry> carryForwardEntries(BookType type, const Chart& chart,
                                       const std::map<QString, SubjectMovement>& movements) {
    std::vector<Entry> lines;
    // Each target's net: the debit balances it takes over minus the credit balances.
    std::map<QString, Money> targets;
    // std::map walks the codes in order.
    for (const auto& [code, movement] : movements) {
        const Subject* subject = chart.find(code);
        // Movements on codes the chart does not hold are passed over, and so are parents, since a
        // voucher may post to leaves only.
        if (!subject || !isPnl(*subject) || !subject->isLeaf) continue;
        // Say two leaves share a target. One with debit 0 and credit 1000 has balance -1000 and
        // gets a debit line of 1000; one with debit 400 has balance 400 and gets a credit line of
        // 400. The target nets to -600 and gets a credit line of 600, so both sides total 1000.
        const Money balance = movement.debit - movement.credit;
        if (balance.isZero()) continue;
        const QString target = closeTargetOf(type, *subject);
        // Closing a debit balance takes a credit line, and the other way round.
        lines.push_back(sided(carrySummary(target), code, -balance));
        targets[target] += balance;
    }
    for (const auto& [target, net] : targets) {
        if (!net.isZero()) lines.push_back(sided(carrySummary(target), target, net));
    }
    return lines;
}

std::optional<CloseProblem> closeBlock(const CloseState& state) {
    // An impossible month gives an invalid date, which beforeBooksStart answers with false; the
    // validity test below then reports it as notEnded.
    if (beforeBooksStart(QDate(state.period.year, state.period.month, 1), state.start))
        return CloseProblem::beforeStart;
    const QDate firstOfMonth(state.period.year, state.period.month, 1);
    // A month has ended once today lies in a later month.
    if (!firstOfMonth.isValid() || state.today < firstOfMonth.addMonths(1)) return CloseProblem::notEnded;
    if (state.earlierOpen) return CloseProblem::earlierOpen;
    if (state.alreadyClosed) return CloseProblem::alreadyClosed;
    if (state.unposted > 0) return CloseProblem::unposted;
    if (state.bookType == BookType::basic) return std::nullopt;
    if (!state.trialBalanced) return CloseProblem::trialUnbalanced;
    if (state.bookType == BookType::full && !state.sheetBalanced) return CloseProblem::sheetUnbalanced;
    if (state.period.month != 12) return std::nullopt;
    if (!state.yearCarried) return CloseProblem::notCarried;
    // A missing statement holds up December only when the bank subject was in use that year.
    if (state.bankActive && !state.bankStatementSaved) return CloseProblem::bankStatementMissing;
    return std::nullopt;
}

bool closeCarriesOpenings(BookType type, int year, int startYear) {
    return type != BookType::basic && year >= startYear;
}

QString archiveKeepUntil(const QString& kind, int year) {
    // Case and outer blanks do not matter, so " voucher " is read as VOUCHER. A kind that matches
    // none of the constants is kept for 10 years.
    const QString code = kind.trimmed().toUpper();
    if (code == kArchiveReportYear || code == kArchiveAppraisal) return kArchiveForever;
    const bool thirty = code == kArchiveVoucher || code == kArchiveBook || code == kArchiveHandover;
    // VOUCHER for 2026 gives 2056-12-31 and TAX gives 2036-12-31. The year is padded to four
    // digits so that destroyBlock can read the text back as yyyy-MM-dd.
    return QStringLiteral("%1-12-31").arg(year + (thirty ? 30 : 10), 4, 10, QLatin1Char('0'));
}

QString archiveTitle(const QString& kind, int year, int month) {
    const QString y = QString::number(year);
    const QString code = kind.trimmed().toUpper();
    if (code == kArchiveVoucher) return y + QStringLiteral(" 年度会计凭证");
    if (code == kArchiveBook) return y + QStringLiteral(" 年度会计账簿");
    // The month is used for this kind only and is written with two digits, so March reads 03.
    if (code == kArchiveReportMonth)
        return y + QStringLiteral(" 年 %1 月财务报表").arg(month, 2, 10, QLatin1Char('0'));
    if (code == kArchiveReportYear) return y + QStringLiteral(" 年度财务报表");
    if (code == kArchiveTax) return y + QStringLiteral(" 年度涉税资料");
    if (code == kArchiveBank) return y + QStringLiteral(" 年度银行对账单与余额调节表");
    if (code == kArchiveHandover) return y + QStringLiteral(" 年会计档案移交清册");
    if (code == kArchiveAppraisal) return y + QStringLiteral(" 年鉴定与销毁清册");
    return y + QStringLiteral(" 年其他会计资料");
}

std::optional<DestroyProblem> destroyBlock(const DestroyRequest& request, QDate today) {
    const QString keepUntil = request.keepUntil.trimmed();
    const QDate until = QDate::fromString(keepUntil, QStringLiteral("yyyy-MM-dd"));
    // Tested before the date's validity, so text that starts with 9999 but is no full date still
    // counts as permanent and not as notExpired.
    if (keepUntil.startsWith(u"9999") || (until.isValid() && until.year() > 9998))
        return DestroyProblem::permanent;
    // A record without a readable keep-until day is never due.
    if (!until.isValid() || today <= until) return DestroyProblem::notExpired;
    if (request.status.trimmed().toUpper() != kArchiveKept) return DestroyProblem::notKept;
    // Blank fields are caught before the date's form is looked at, so an empty date is reported as
    // missing and not as badly written.
    if (request.appraisalConclusion.trimmed().isEmpty() || request.appraiser.trimmed().isEmpty() ||
        request.appraisalDate.trimmed().isEmpty())
        return DestroyProblem::appraisalMissing;
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString date = request.appraisalDate.trimmed();
    // The pattern fixes the digits and dashes, and fromString then refuses days that do not exist:
    // 2026-02-30 fits the pattern but is no date.
    if (!form.match(date).hasMatch() || !QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        return DestroyProblem::badAppraisalDate;
    return std::nullopt;
}

}  // namespace accounting
