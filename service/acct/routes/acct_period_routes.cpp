// The year end and the month-end close: the carry-forward voucher of a year, and the close of a
// month with its snapshot, archive records and, in December, next year's opening balances.

#include "base/clock.h"
#include "base/result_codes.h"
#include "service/acct/engine/year_end_rules.h"
#include "service/acct/routes/acct_archive_records.h"
#include "service/acct/routes/acct_audit.h"
#include "service/acct/routes/acct_refusals.h"
#include "service/acct/routes/acct_report_books.h"
#include "service/acct/routes/acct_routes.h"
#include "service/acct/routes/acct_scope.h"
#include "service/acct/store/archive_store.h"
#include "service/acct/store/bank_store.h"
#include "service/acct/store/chart_store.h"
#include "service/acct/store/opening_store.h"
#include "service/acct/store/period_store.h"
#include "service/acct/store/report_store.h"
#include "service/acct/store/voucher_store.h"
#include "service/acct/store/year_end_store.h"
#include "service/server/database.h"
#include "service/server/routes.h"
#include "service/server/service_clock.h"
#include "service/server/service_context.h"
#include "service/server/validate.h"

namespace accounting::routes {

namespace {

// Both bounds are accepted years. The lower one also decides in closePeriod whether earlier months
// are looked at.
constexpr qint64 kAcctPeriodRoutesFirstYear = 2000;
constexpr qint64 kAcctPeriodRoutesLastYear = 2100;

int bodyYear(const Request& request) {
    const qint64 year = validate::integer(request, "year");
    // The range is checked on the 64-bit value, before the cast to int, so a huge number is
    // refused and cannot be cut down to a year that looks valid.
    if (year < kAcctPeriodRoutesFirstYear || year > kAcctPeriodRoutesLastYear) refuse(codes::kInvalidInput);
    return int(year);
}

[[noreturn]] void refuseMessage(const QString& message) {
    refuse(Reply::fail(codes::kInvalidInput, 200, message));
}

// Pads with zeros to a fixed width: year 2024 and month 3 give "2024-03". The key appears in the
// messages and names the period in the audit entry.
QString acctPeriodRoutesPeriodKey(Period period) {
    return QStringLiteral("%1-%2")
        .arg(period.year, 4, 10, QLatin1Char('0'))
        .arg(period.month, 2, 10, QLatin1Char('0'));
}

// Debits equal credits over the year's openings and the movements up to the month.
bool trialBalanced(const ReportBooks& books) {
    // Both sides are summed over all subjects and compared exactly. Openings of 1000 debit and
    // 1000 credit with movements of 500 on each side give 1500 = 1500; one movement missing its
    // other half makes them differ.
    Money debit;
    Money credit;
    for (const OpeningRow& row : books.openings) {
        debit += row.debit;
        credit += row.credit;
    }
    for (const auto& [code, movement] : books.movements) {
        debit += movement.debit;
        credit += movement.credit;
    }
    return debit == credit;
}

// 102 or a child of it has an opening balance or a movement in the year.
bool bankActive(const ReportBooks& books, const std::map<QString, SubjectMovement>& yearMovements) {
    // Matches by prefix: "102" and "10201" count as bank, "101" does not.
    const auto isBank = [](const QString& code) { return code.startsWith(u"102"); };
    for (const OpeningRow& row : books.openings) {
        // A row with zero on both sides is no activity, so an opening that was merely listed does
        // not make the bank active.
        if (isBank(row.code) && !(row.debit.isZero() && row.credit.isZero())) return true;
    }
    // Debit and credit are looked at separately, not netted: 100 in and 100 out leaves no balance
    // but still counts as activity.
    for (const auto& [code, movement] : yearMovements) {
        if (isBank(code) && !(movement.debit.isZero() && movement.credit.isZero())) return true;
    }
    return false;
}

// Turns the problem found by closeBlock into the reply. The state must be the one that was judged,
// since the messages take their month, start and voucher count from it.
[[noreturn]] void refuseClose(CloseProblem problem, const CloseState& state, const Json& unclassified) {
    const QString key = acctPeriodRoutesPeriodKey(state.period);
    Reply reply = Reply::fail(codes::kInvalidInput, 200, QString());
    switch (problem) {
        case CloseProblem::beforeStart:
            // This call does not return, so the case needs no break.
            refuseBeforeStart(state.start);
        case CloseProblem::notEnded:
            reply.message = key + QStringLiteral(" 还没有结束，只能对已经结束的月份结账");
            break;
        case CloseProblem::earlierOpen:
            // Reads earlierOpen without a test, so this problem may be passed only with a state in
            // which that month is set.
            reply.message = QStringLiteral("请先对 %1 结账：结账须按月份顺序进行")
                                .arg(acctPeriodRoutesPeriodKey(*state.earlierOpen));
            break;
        case CloseProblem::alreadyClosed:
            // Replaces the reply as a whole because the result code differs, not just the message.
            // The missing bank statement below does the same.
            reply = Reply::fail(codes::kPeriodClosed, 200, key + QStringLiteral(" 已经结账"));
            break;
        case CloseProblem::unposted:
            reply.message = QStringLiteral("请先处理 %1 张未记账凭证").arg(state.unposted);
            break;
        case CloseProblem::trialUnbalanced:
            reply.message = QStringLiteral("试算不平衡（借方合计与贷方合计不相等），不能结账");
            break;
        case CloseProblem::sheetUnbalanced:
            reply.message =
                QStringLiteral("资产负债表不平衡（资产合计与负债及业主权益合计不相等），不能结账");
            break;
        case CloseProblem::notCarried:
            reply.message =
                QStringLiteral("%1 年度还没有做年末结转，请先结转再对 12 月结账").arg(state.period.year);
            break;
        case CloseProblem::bankStatementMissing:
            reply =
                Reply::fail(codes::kBankReconciliationMissing, 200,
                            key + QStringLiteral(" 还没有银行存款余额调节表：12 月结账前必须编制并调节相符"));
            break;
    }
    // Only the two balance problems carry data: the unclassified items help the user find the
    // difference. For books without a balance sheet check the list is empty.
    if (problem == CloseProblem::trialUnbalanced || problem == CloseProblem::sheetUnbalanced) {
        Json data = Json::object();
        data["unclassified"] = unclassified;
        reply.data = std::move(data);
    }
    refuse(std::move(reply));
}

// The refusal of a carry forward the rules block, as the user reads it.
[[noreturn]] void refuseCarryForward(CarryForwardProblem problem, const CarryForwardState& state,
                                     int startYear, int year) {
    // Each case ends in a call that does not return, so none falls through to the next. The
    // refusal after the switch catches a value that no case names.
    switch (problem) {
        case CarryForwardProblem::basicBooks:
            refuseMessage(QStringLiteral("第三档账册不做年末结转"));
        case CarryForwardProblem::beforeBooks:
            refuseMessage(QStringLiteral("本账套从 %1 年开始建账，%2 年不在账套内，不能做年末结转")
                              .arg(startYear)
                              .arg(year));
        case CarryForwardProblem::alreadyCarried:
            refuseMessage(QStringLiteral("该年度已完成年末结转"));
        case CarryForwardProblem::decemberClosed:
            // Uses the general closed-month refusal, with its own result code, since the voucher
            // would be dated in December.
            refuseClosedPeriod({year, 12});
        case CarryForwardProblem::unposted:
            refuseMessage(QStringLiteral("请先处理 %1 张未记账凭证").arg(state.unposted));
        case CarryForwardProblem::nothingToCarry:
            refuseMessage(
                QStringLiteral(
                    "%1 年度损益类科目没有余额，没有需要结转的内容，未生成结转凭证；12 月可直接结账")
                    .arg(year));
    }
    refuse(codes::kInvalidInput);
}

// What a close keeps, once its checks have passed: the close, the month's report snapshots and
// archive record and, in December, the year's archive records and (for books with subjects) next
// year's opening balances. The reply's data.
Json keepClosedMonth(Database& db, qint64 ledgerId, const store::ProfileRow& profile, Period period,
                     const std::optional<ReportBooks>& books,
                     const std::map<QString, SubjectMovement>& yearMovements) {
    const int year = period.year;
    // Everything from here on is written in the caller's transaction, so a failure in a snapshot
    // or an archive record must also take back the close.
    store::closePeriod(db, ledgerId, period, nowText());
    saveReportSnapshots(db, ledgerId, profile, year, period.month);
    keepArchiveRecord(db, ledgerId, kArchiveReportMonth, year, period.month);
    Json data = Json::object();
    // Present in each reply, and false unless the openings are carried below. next_year is added
    // only together with true.
    data["next_year_opening_carried"] = false;
    if (period.month == 12) {
        // Month 0 stands for a record of the whole year. The voucher record is kept apart from the
        // other four because it alone also takes the attachments figure of the year.
        keepArchiveRecord(db, ledgerId, kArchiveVoucher, year, 0,
                          store::attachmentsInBooksOf(db, ledgerId, year));
        for (const QString& kind : {kArchiveBook, kArchiveReportYear, kArchiveTax, kArchiveBank})
            keepArchiveRecord(db, ledgerId, kind, year, 0);
        // When this holds, books must be set, because its chart and openings are read without a
        // test. closePeriod fills books, and in December yearMovements, for every book type but
        // basic.
        if (closeCarriesOpenings(profile.bookType, year, profile.startYear)) {
            // The same derivation GET opening makes of a later year: the two never disagree.
            store::replaceOpenings(
                db, ledgerId, year + 1,
                openingsOfNextYear(profile.bookType, books->chart, books->openings, yearMovements));
            // Closing December 2024 with openings carried replies true and next_year 2025.
            data["next_year_opening_carried"] = true;
            data["next_year"] = year + 1;
        }
    }
    return data;
}

}  // namespace

// Moves every P&L leaf's balance of the year into its target with one posted voucher dated
// 12-31 and marks the year carried. data {voucher_no}. A year before the books, or one with no
// balance to carry, is refused: no voucher, no closing.
Reply carryForward(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const int year = bodyYear(request);
    // Opened before the state is read, so the checks and the voucher that rests on them belong to
    // one transaction.
    Database::Transaction transaction(ctx.db);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    // All the facts are gathered first and judged together by carryForwardBlock, which alone
    // decides which problem is reported when several apply.
    CarryForwardState state;
    state.bookType = profile.bookType;
    state.beforeBooks = year < profile.startYear;
    state.alreadyCarried = store::yearClosingOf(ctx.db, ledgerId, year).has_value();
    state.decemberClosed = store::isClosed(ctx.db, ledgerId, {year, 12});
    // Counts over the whole year, unlike closePeriod, which passes a month: the voucher is built
    // from the movements of all twelve months.
    state.unposted = store::unpostedCount(ctx.db, ledgerId, year);
    std::vector<Entry> entries;
    Chart chart;
    // Basic books skip this, so their entries and chart stay empty.
    if (profile.bookType != BookType::basic) {
        // Has to come before chartOf, so that the chart read next is there for these books.
        store::ensureChart(ctx.db, ledgerId, profile.bookType);
        chart = store::chartOf(ctx.db, ledgerId);
        entries = carryForwardEntries(profile.bookType, chart, store::movementsOf(ctx.db, ledgerId, year));
    }
    // Set for basic books as well, since their entries are empty; the book type in the state lets
    // the rules tell the two apart.
    state.nothingToCarry = entries.empty();
    if (const std::optional<CarryForwardProblem> problem = carryForwardBlock(state))
        refuseCarryForward(*problem, state, profile.startYear, year);
    // A target with children (311, 312, 22) cannot take the voucher: the chart page prevents it.
    if (const auto issue = checkBalanced(entries, chart)) refuseUnbalanced(*issue);
    const Period december{year, 12};
    Voucher voucher;
    voucher.date = QDate(year, 12, 31);
    // The number follows from those already used in December of this ledger, read in the same
    // transaction as the insert.
    voucher.voucherNo = nextVoucherNumber(december, store::numbersOfMonth(ctx.db, ledgerId, december));
    // Stored as posted at once, so it does not add to the unposted vouchers that would block the
    // December close.
    voucher.status = VoucherStatus::posted;
    voucher.source = kCarryForwardSource;
    // Needs at least one entry. The check of nothingToCarry above has to refuse an empty list
    // before this line is reached.
    voucher.summary = entries.front().summary;
    voucher.postedAt = nowText();
    voucher.remark = QStringLiteral("%1 年度期末结转").arg(year);
    // The id must be known before the next two writes: the entries hang on it and the year closing
    // points to it.
    voucher.id = store::insertVoucher(ctx.db, ledgerId, voucher);
    store::replaceEntries(ctx.db, ledgerId, voucher.id, entries);
    // This row is what yearClosingOf finds later: it marks a second carry forward as already done
    // and lets closePeriod treat the year as carried.
    store::saveYearClosing(ctx.db, ledgerId, year, {voucher.id, nowText()});
    audit(ctx.db, request, ledgerId, QStringLiteral("YEAR_END_CARRY_FORWARD"), QStringLiteral("year"),
          QString::number(year),
          AuditDetail()
              .add(QStringLiteral("voucher_no"), voucher.voucherNo)
              .add(QStringLiteral("lines"), qint64(entries.size()))
              .add(QStringLiteral("subjects"), entrySubjectCodes(entries)));
    transaction.commit();
    Json data = Json::object();
    data["voucher_no"] = json::str(voucher.voucherNo);
    return Reply::ok(std::move(data));
}

// Closes a month for good: the checks of the book type, then in one transaction the close, the
// month's report snapshots, its archive record and, in December, the year's archive records and
// next year's opening balances. data {next_year_opening_carried, next_year}.
Reply closePeriod(ServiceContext& ctx, Request& request) {
    const qint64 ledgerId = requestLedger(ctx.db, request);
    const int year = bodyYear(request);
    const qint64 month = validate::integer(request, "month");
    // Checked before the cast to int below, for the same reason as the year.
    if (month < 1 || month > 12) refuse(codes::kInvalidInput);
    const Period period{year, int(month)};

    Database::Transaction transaction(ctx.db);
    const store::ProfileRow profile = requireEnabled(ctx.db, ledgerId);
    const bool basic = profile.bookType == BookType::basic;
    CloseState state;
    state.bookType = profile.bookType;
    state.period = period;
    state.today = Clock::instance().now().date();
    state.start = {profile.startYear, profile.startMonth};
    // bodyYear takes no year below the first one allowed, so earlier months could not be closed
    // through this route. For books starting before it the question of earlier open months is
    // dropped, or they could never close any month.
    state.earlierOpen = state.start.year < kAcctPeriodRoutesFirstYear
                            ? std::nullopt
                            : store::earliestOpenBefore(ctx.db, ledgerId, state.start, period);
    state.alreadyClosed = store::isClosed(ctx.db, ledgerId, period);
    // Only the month being closed counts here; drafts of later months do not stand in its way.
    state.unposted = store::unpostedCount(ctx.db, ledgerId, year, period.month);
    Json unclassified = Json::array();
    // Stays empty for basic books, whose state gets no trial balance, balance sheet or year-end
    // facts.
    std::optional<ReportBooks> books;
    std::map<QString, SubjectMovement> yearMovements;
    if (!basic) {
        store::ensureChart(ctx.db, ledgerId, profile.bookType);
        // The books reach only up to the month being closed, so the trial balance is not affected
        // by later movements.
        books = reportBooksOf(ctx.db, ledgerId, profile, year, period.month);
        state.trialBalanced = trialBalanced(*books);
        if (profile.bookType == BookType::full) {
            const ReportRows sheet = balanceSheetRows(*books);
            const ReportRow* assets = sheet.row(QStringLiteral("ASSET_TOTAL"));
            const ReportRow* claims = sheet.row(QStringLiteral("LIAB_EQUITY_TOTAL"));
            // A total row that is missing counts as unbalanced; the pointers are tested before
            // their amounts are compared.
            state.sheetBalanced = assets && claims && assets->amount == claims->amount;
            unclassified = unclassifiedJson(sheet.unclassified);
        }
        if (period.month == 12) {
            // The movements serve three uses: whether anything is left to carry, whether the bank
            // was active, and next year's openings.
            yearMovements = store::movementsOf(ctx.db, ledgerId, year);
            // A year with no balance to carry needs no carry forward before its December closes.
            state.yearCarried = store::yearClosingOf(ctx.db, ledgerId, year).has_value() ||
                                carryForwardEntries(profile.bookType, books->chart, yearMovements).empty();
            // Looks for the statement of December itself; one saved for an earlier month does not
            // count.
            state.bankStatementSaved = store::bankStatementOf(ctx.db, ledgerId, period).has_value();
            state.bankActive = bankActive(*books, yearMovements);
        }
    }
    if (const std::optional<CloseProblem> problem = closeBlock(state))
        refuseClose(*problem, state, unclassified);

    // Nothing of the close is written until closeBlock has found no problem.
    const Json data = keepClosedMonth(ctx.db, ledgerId, profile, period, books, yearMovements);
    audit(ctx.db, request, ledgerId, QStringLiteral("PERIOD_CLOSE"), QStringLiteral("period"),
          acctPeriodRoutesPeriodKey(period),
          AuditDetail().add(QStringLiteral("year"), qint64(year)).add(QStringLiteral("month"), month));
    // The close, the records made with it and the audit entry take effect together here.
    transaction.commit();
    return Reply::ok(std::move(data));
}

}  // namespace accounting::routes
