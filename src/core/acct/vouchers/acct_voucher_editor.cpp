/*
 * Works out what the voucher editor shows, allows and sends, in functions that keep no state
 * between calls. A voucher begins as an opening state, and a detail reply is then written over it,
 * with its amounts turned into input texts. Those texts are parsed again for the totals, the hint
 * and the save body. The hint joins the totals with the active row's subject, its direction and
 * its allowed partners in the chart. A save body is built only after the rows pass the refusal
 * check, and the buttons follow from the status, the source and the reversal link.
 */
#include "core/acct/vouchers/acct_voucher_editor.h"

#include "core/acct/acct_text.h"
#include "core/acct/subjects/acct_opening_check.h"
#include "core/acct/subjects/acct_opening_direction.h"
#include "core/acct/subjects/acct_subject_pairing.h"
#include "core/acct/vouchers/acct_voucher_attachments_wire.h"
#include "core/acct/vouchers/acct_voucher_editor_wire.h"
#include "core/acct/vouchers/acct_voucher_hint.h"

#include <QRegularExpression>
#include <algorithm>

const QString kAcctVoucherGeneralHint =
    QStringLiteral("点某一行分录的「科目」下拉或金额输入框，这里会提示这一行的金额该填哪一列。");

namespace {

// 1000 micros are 0.001, so a gap of 0.0005 still counts as balanced and one of 0.01 does not.
const Money kBalanceTolerance = Money::fromMicros(1000);

QString fixed2(Money value) {
    return formatFixed(value, 2);
}

// The whole trimmed text must be a number: "07" gives 7, while "7x" and "" give nothing.
std::optional<int> intPart(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

QString acctEntryAmountInputText(const Json& value) {
    const QString text = json::text(value).trimmed();
    if (text.isEmpty()) return QString();
    const std::optional<Money> amount = value.is_number() ? Money::fromJson(value) : Money::parse(text);
    // Text that is no amount is handed back as it came, so the user sees what is stored and not an
    // empty column.
    if (!amount) return text;
    // The service writes 0 for the side a line does not use: that column is empty, not "0".
    if (*amount == Money()) return QString();
    // toFixed(6) is exact; drop the trailing zeros and the point they leave.
    QString out = amount->toFixed(6);
    while (out.endsWith(u'0')) out.chop(1);
    // The point stops the loop above, so the zeros of a whole number survive: 100 goes from
    // "100.000000" to "100." and then to "100", while 1200.5 ends as "1200.5".
    if (out.endsWith(u'.')) out.chop(1);
    return out == u"-0" ? QStringLiteral("0") : out;
}

// Climbs from the subject through its parents until a code is in the list. With "10201" under
// parent "102", the first step finds nothing and the second matches.
bool acctVoucherIsFundSubjectCode(const QString& code, const AcctChartSubjects& subjects) {
    static const QStringList kFundCodes{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"),
                                        QStringLiteral("01"), QStringLiteral("02")};
    QString current = code.trimmed();
    if (current.isEmpty()) return false;
    // At most four codes are tested, the subject's own and three ancestors. The cap also ends the
    // walk if parent codes in the chart form a circle.
    for (int step = 0; step < 4; ++step) {
        // Tested before the chart is searched, so a listed code counts even when the chart does
        // not contain it.
        if (kFundCodes.contains(current)) return true;
        const AcctChartSubject* subject = acctSubjectByCode(subjects, current);
        const QString parent = subject ? subject->parentCode.trimmed() : QString();
        // Stops at a top subject, at a code the chart does not know, and at a subject that names
        // itself as parent.
        if (parent.isEmpty() || parent == current) break;
        current = parent;
    }
    return false;
}

// Blank and unreadable text both become zero, so a caller that must tell them apart has to look at
// the text itself, as acctAmountColumnBlank does.
Money acctVoucherTypedAmount(const QString& text) {
    return acctParseTypedAmount(text.trimmed()).value_or(Money());
}

// Adds up both columns and compares them. Debits of 100 against credits of 99.99 give a diff of
// 0.01, which is not balanced and refuses the save.
AcctVoucherTotals acctVoucherTotals(const QList<AcctVoucherRowInput>& rows) {
    AcctVoucherTotals totals;
    for (const AcctVoucherRowInput& row : rows) {
        // A sum past Money's range is not a voucher anyone types; such a row counts as 0.
        if (const auto debit = totals.debit.tryAdd(acctVoucherTypedAmount(row.debitText)))
            totals.debit = *debit;
        if (const auto credit = totals.credit.tryAdd(acctVoucherTypedAmount(row.creditText)))
            totals.credit = *credit;
    }
    // Each total is within range, but their difference may not be when they have opposite signs.
    // The largest amount then stands for the gap, which keeps the voucher unbalanced.
    try {
        const Money difference = totals.debit - totals.credit;
        totals.diff = difference.isNegative() ? -difference : difference;
    } catch (const MoneyOverflow&) {
        totals.diff = Money::fromMicros(Money::kMaxMicros);
    }
    // Both comparisons are strict, so a gap of exactly 0.001 is neither balanced nor a reason to
    // refuse the save.
    totals.balanced = totals.diff < kBalanceTolerance;
    totals.refusesSave = totals.diff > kBalanceTolerance;
    return totals;
}

// A typed "0" or "0.00" counts as blank, since it puts nothing in the column. Text that cannot be
// parsed counts as filled, because the user did type something there.
bool acctAmountColumnBlank(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return true;
    const std::optional<Money> amount = acctParseTypedAmount(trimmed);
    return amount && *amount == Money();
}

// True when the row has an amount in the column its subject does not normally use, such as 100 on
// the credit side of a DEBIT subject. The normal column is not looked at, so a row with both
// columns filled also gives true. This alone is no mistake; acctActiveRowMisfiled decides that.
bool acctActiveRowFilledOpposite(const QList<AcctVoucherRowInput>& rows, int activeRow,
                                 const AcctChartSubjects& subjects) {
    // Guards the index below, so a caller may pass -1 when no row is active.
    if (activeRow < 0 || activeRow >= rows.size()) return false;
    const AcctVoucherRowInput& row = rows[activeRow];
    const AcctChartSubject* subject = acctSubjectByCode(subjects, row.subjectCode);
    if (!subject) return false;
    const QString direction = acctSubjectDirectionOf(*subject);
    if (direction == u"DEBIT") return !acctAmountColumnBlank(row.creditText);
    if (direction == u"CREDIT") return !acctAmountColumnBlank(row.debitText);
    return false;
}

// Collects the subjects that could explain an amount on the unusual side: other rows filled on the
// opposite column whose subject the chart's pairing allows against the active one. If the active
// row holds a credit, only rows with a debit are considered.
QStringList acctActiveRowCounterparts(const QList<AcctVoucherRowInput>& rows, int activeRow,
                                      const AcctChartSubjects& subjects) {
    // This check also vouches for the lines below: when it passes, the index is in range and the
    // subject exists, so the pointer can be dereferenced without a test.
    if (!acctActiveRowFilledOpposite(rows, activeRow, subjects)) return {};
    const AcctChartSubject* subject = acctSubjectByCode(subjects, rows[activeRow].subjectCode);
    // The active row's amount is in the column its subject does not normally use.
    const bool activeOnCredit = acctSubjectDirectionOf(*subject) == u"DEBIT";
    const QString side = activeOnCredit ? QStringLiteral("credit") : QStringLiteral("debit");
    QStringList labels;
    for (int i = 0; i < rows.size(); ++i) {
        if (i == activeRow) continue;
        const AcctVoucherRowInput& row = rows[i];
        const AcctChartSubject* partner = acctSubjectByCode(subjects, row.subjectCode);
        if (!partner) continue;
        if (acctAmountColumnBlank(activeOnCredit ? row.debitText : row.creditText)) continue;
        if (!acctPairingAllows(subjects, subject->code, side, partner->code)) continue;
        const QString label = (partner->codeAsLoaded + u' ' + partner->name).trimmed();
        // Two rows on the same subject give one label, and the labels keep the order of the rows.
        if (!labels.contains(label)) labels.append(label);
    }
    return labels;
}

// An amount on the unusual side is accepted as a decrease only if the voucher balances and at
// least one counterpart explains it. A DEBIT subject credited with 100 against an allowed partner
// debited with 100 is fine; with the partner at 90 the voucher is unbalanced and the row counts as
// misfiled.
bool acctActiveRowMisfiled(const QList<AcctVoucherRowInput>& rows, int activeRow,
                           const AcctChartSubjects& subjects) {
    if (!acctActiveRowFilledOpposite(rows, activeRow, subjects)) return false;
    if (!acctVoucherTotals(rows).balanced) return true;
    return acctActiveRowCounterparts(rows, activeRow, subjects).isEmpty();
}

// Builds the hint in layers: the totals, then the title and tone, then the advice for the active
// row. Each early return leaves the later fields at their defaults, so the page must expect an
// empty side and empty partner lists.
AcctVoucherHint acctVoucherHint(const QList<AcctVoucherRowInput>& rows, int activeRow,
                                const QString& activeColumn, const AcctChartSubjects& subjects,
                                bool readOnly) {
    const AcctVoucherTotals totals = acctVoucherTotals(rows);
    AcctVoucherHint hint;
    hint.body = QStringLiteral("借方合计 ") + fixed2(totals.debit) + QStringLiteral(" 元 ／ 贷方合计 ") +
                fixed2(totals.credit) + QStringLiteral(" 元");
    // A read-only voucher gets the totals only; advice on where to type would be of no use there.
    if (readOnly) {
        hint.title = totals.balanced
                         ? QStringLiteral("本张凭证借贷已平衡")
                         : QStringLiteral("本张凭证还差 ") + fixed2(totals.diff) + QStringLiteral(" 元未平");
        hint.tone = totals.balanced ? AcctVoucherHintTone::info : AcctVoucherHintTone::warning;
        return hint;
    }
    hint.title = totals.balanced ? QStringLiteral("本张凭证借贷已平衡")
                                 : QStringLiteral("本张凭证还差 ") + fixed2(totals.diff) +
                                       QStringLiteral(" 元未平（借贷必须相等才能保存）");
    const bool filledOpposite = acctActiveRowFilledOpposite(rows, activeRow, subjects);
    const bool misfiled = acctActiveRowMisfiled(rows, activeRow, subjects);
    // A misfiled row outranks the balance: a balanced voucher still gets the error tone when no
    // counterpart explains the active row.
    hint.tone = misfiled          ? AcctVoucherHintTone::error
                : totals.balanced ? AcctVoucherHintTone::info
                                  : AcctVoucherHintTone::warning;
    const AcctChartSubject* subject = activeRow >= 0 && activeRow < rows.size()
                                          ? acctSubjectByCode(subjects, rows[activeRow].subjectCode)
                                          : nullptr;
    // Reached when no row is active or its subject is not in the chart. The title, body and tone
    // set above still stand.
    if (!subject) {
        hint.secondText = kAcctVoucherGeneralHint;
        return hint;
    }
    const AcctVoucherRowInput& row = rows[activeRow];
    const QString direction = acctSubjectDirectionOf(*subject);
    const QString code = subject->code;
    const QString label = (subject->codeAsLoaded + u' ' + subject->name).trimmed();
    // The side is where the partner subjects belong, so it is the opposite of the column being
    // typed in: an active "debit" column asks for partners on "credit".
    if (activeColumn == u"debit") {
        hint.side = QStringLiteral("credit");
    } else if (activeColumn == u"credit") {
        hint.side = QStringLiteral("debit");
    } else {
        // Without an active column the subject's normal side decides. A subject that is not DEBIT,
        // including one with no direction, gets "debit".
        hint.side = direction == u"DEBIT" ? QStringLiteral("credit") : QStringLiteral("debit");
    }
    // An accepted amount on the unusual side is described as a decrease together with its
    // counterparts; any other row gets the direction text, which is told whether the unusual side
    // is filled.
    const QString rowText =
        filledOpposite && !misfiled
            ? acctVoucherDecreaseText(direction, label, acctActiveRowCounterparts(rows, activeRow, subjects))
            : acctVoucherDirectionText(direction, filledOpposite, label);
    if (rowText.isEmpty()) {
        hint.secondText = kAcctVoucherGeneralHint;
    } else {
        // If both columns are filled, the debit amount is the one named. The text is quoted as
        // typed, not reformatted.
        const QString amount =
            !acctAmountColumnBlank(row.debitText)
                ? QStringLiteral("借方 ") + row.debitText.trimmed() + QStringLiteral(" 元")
            : !acctAmountColumnBlank(row.creditText)
                ? QStringLiteral("贷方 ") + row.creditText.trimmed() + QStringLiteral(" 元")
                : QStringLiteral("还没填金额");
        // Row numbers shown to the user start at 1. The label and amount go in through one arg
        // call, so a "%3" inside a subject name is not taken for a placeholder.
        hint.secondText =
            QStringLiteral("你正在填第 %1 行「%2」（%3）：\n").arg(activeRow + 1).arg(label, amount) +
            rowText;
    }
    hint.subjectLabel = label;
    if (!code.isEmpty()) {
        hint.partnerLabels = acctPartnerSubjectLabels(subjects, code, hint.side);
        hint.reversedLabels = acctReversedPartnerSubjectLabels(subjects, code, hint.side);
    }
    return hint;
}

namespace {

bool acctVoucherRowHasSubject(const AcctVoucherRowInput& row) {
    return !row.subjectCode.trimmed().isEmpty();
}

// Looks at the text and not the value, so a typed "0" counts as an amount here although
// acctAmountColumnBlank calls it blank.
bool acctVoucherRowHasAmount(const AcctVoucherRowInput& row) {
    return !row.debitText.trimmed().isEmpty() || !row.creditText.trimmed().isEmpty();
}

}  // namespace

// Reports the first incomplete row and stops there. Whether the columns balance is a separate
// matter, told by refusesSave of acctVoucherTotals.
QString acctVoucherSaveRefusal(const QList<AcctVoucherRowInput>& rows) {
    bool any = false;
    int index = 0;
    for (const AcctVoucherRowInput& row : rows) {
        // Blank rows are counted too, so the number matches the row on screen: a blank first row
        // followed by an amount without a subject gives "第 2 行未选科目".
        ++index;
        const bool hasSubject = acctVoucherRowHasSubject(row);
        const bool hasAmount = acctVoucherRowHasAmount(row);
        // Wholly blank rows are allowed and skipped, but they do not set `any`, so a voucher made
        // up of them alone is refused.
        if (!hasSubject && !hasAmount) continue;
        if (!hasSubject) return QStringLiteral("第 %1 行未选科目").arg(index);
        if (!hasAmount) return QStringLiteral("第 %1 行未填金额").arg(index);
        any = true;
    }
    return any ? QString() : QStringLiteral("请至少填写两行分录");
}

AcctVoucherSaveBody acctVoucherSaveBody(const QString& phone, qint64 ledgerId,
                                        std::optional<qint64> voucherId, const QString& voucherDate,
                                        int pageYear, std::optional<int> pageMonth,
                                        const QList<AcctVoucherRowInput>& rows) {
    // Has to come first. Once it passes, a row is either complete or wholly blank, so skipping the
    // rows without a subject below cannot lose an amount.
    if (QString refusal = acctVoucherSaveRefusal(rows); !refusal.isEmpty()) return {std::nullopt, refusal};
    Json entries = Json::array();
    for (const AcctVoucherRowInput& row : rows) {
        if (!acctVoucherRowHasSubject(row)) continue;
        Json entry = Json::object();
        entry["summary"] = json::str(row.summary.trimmed());
        entry["subject_code"] = json::str(row.subjectCode.trimmed());
        // A blank column is sent as zero. On the way back acctEntryAmountInputText turns that zero
        // into an empty input again.
        entry["debit"] = acctVoucherTypedAmount(row.debitText).toJson();
        entry["credit"] = acctVoucherTypedAmount(row.creditText).toJson();
        entries.push_back(std::move(entry));
    }

    const QStringList parts = voucherDate.split(u'-');
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    // A null id asks for a new voucher; an existing draft sends its own.
    body["voucher_id"] = voucherId ? Json(*voucherId) : Json();
    body["voucher_date"] = json::str(voucherDate);
    // The date "2024-07-15" gives year 2024 and month 7. An empty date splits into one empty part,
    // so the page's year and month are sent.
    body["year"] = intPart(parts.value(0)).value_or(pageYear);
    if (parts.size() >= 2) {
        const std::optional<int> month = intPart(parts[1]);
        // A date that has a month part decides the month alone: if that part is no number, null is
        // sent and the page's month is not used.
        body["month"] = month ? Json(*month) : Json();
    } else {
        body["month"] = pageMonth ? Json(*pageMonth) : Json();
    }
    body["entries"] = std::move(entries);
    return {std::move(body), QString()};
}

// Chooses the period to check before a date is used. The month falls back from the date to the
// page and then to the current month, so "2024-xx" on a page showing June gives 2024 and 6.
AcctVoucherPeriod acctVoucherCheckedPeriod(const QString& voucherDate, int pageYear,
                                           std::optional<int> pageMonth, int currentMonth) {
    const QStringList parts = voucherDate.split(u'-');
    std::optional<int> month = parts.size() >= 2 ? intPart(parts[1]) : std::nullopt;
    if (!month) month = pageMonth;
    // The year is taken from the date only if a month part follows it; "2024" alone leaves the
    // page's year in place.
    const std::optional<int> year = parts.size() >= 2 ? intPart(parts[0]) : std::nullopt;
    return {year.value_or(pageYear), month.value_or(currentMonth)};
}

std::optional<QString> acctClosedPeriodLabel(const AcctVoucherPeriod& period, const Json& periodRows) {
    if (!periodRows.is_array()) return std::nullopt;
    for (const Json& row : periodRows) {
        if (!row.is_object()) continue;
        // Months are compared as texts, so a row whose month reads "07" does not match 7.
        if (json::text(row, "month").trimmed() != QString::number(period.month)) continue;
        // A matching month that is not closed does not end the search; a later row for the same
        // month may still be.
        if (json::text(row, "status").trimmed().toUpper() != u"CLOSED") continue;
        return QStringLiteral("%1 年 %2 月").arg(period.year).arg(period.month);
    }
    return std::nullopt;
}

AcctVoucherOpening acctVoucherOpeningOf(const Json& voucher) {
    AcctVoucherOpening opening;
    // The integer test must precede get, and an id of 0 or less counts as no id, which makes the
    // voucher a new one.
    if (const Json& id = json::member(voucher, "id"); id.is_number_integer() && id.get<qint64>() > 0)
        opening.id = id.get<qint64>();
    // A missing status is left unset and not made "", so that acctApplyVoucherDetail can fall back
    // to "DRAFT".
    if (!json::member(voucher, "status").is_null()) opening.status = json::text(voucher, "status");
    opening.voucherNo = json::text(voucher, "voucher_no");
    return opening;
}

AcctVoucherState acctVoucherOpeningState(const AcctVoucherOpening& opening, const QString& today) {
    AcctVoucherState state;
    if (opening.id && *opening.id > 0) state.id = opening.id;
    if (opening.status) state.status = *opening.status;
    state.voucherNo = opening.voucherNo;
    state.voucherDate = today;
    // Two blank rows give room for the least a double entry needs, one debit and one credit.
    state.rows = {{}, {}};
    return state;
}

// Writes a detail reply over the state. The status and number fall back to the opening, the date
// and source to what the state already holds. The remaining fields have no fallback, so a member
// missing from the reply clears them. The id is not touched.
void acctApplyVoucherDetail(AcctVoucherState& state, const Json& data, const AcctVoucherOpening& opening) {
    // Only null brings in the fallback; an empty text in the reply is a value and replaces the old
    // one.
    const auto textOr = [&](const char* key, const QString& fallback) {
        const Json& value = json::member(data, key);
        return value.is_null() ? fallback : json::text(value);
    };
    state.status = textOr("status", opening.status.value_or(QStringLiteral("DRAFT")));
    state.voucherNo = textOr("voucher_no", opening.voucherNo);
    state.voucherDate = textOr("voucher_date", state.voucherDate);
    state.source = textOr("source", state.source);
    const Json& reversal = json::member(data, "reversal_of");
    // Reset on each read, so a link from the earlier state does not survive a reply without one.
    state.reversalOf = reversal.is_number() ? std::optional<qint64>(reversal.get<qint64>()) : std::nullopt;
    state.postedAt = json::text(data, "posted_at");
    state.remark = json::text(data, "remark");
    state.attachments = acctBoundAttachmentsOf(json::member(data, "attachments"));
    state.rows.clear();
    if (const Json& entries = json::member(data, "entries"); entries.is_array()) {
        for (const Json& entry : entries) {
            if (!entry.is_object()) continue;
            // Both amounts become input texts, and the zero of the unused column turns into an
            // empty field.
            state.rows.append({json::text(entry, "summary"), json::text(entry, "subject_code"),
                               acctEntryAmountInputText(json::member(entry, "debit")),
                               acctEntryAmountInputText(json::member(entry, "credit"))});
        }
    }
    // Keeps the editor from opening without rows when the reply has no usable entries.
    if (state.rows.isEmpty()) state.rows = {{}, {}};
}

std::optional<qint64> acctSavedVoucherId(const Json& data) {
    const Json& id = json::member(data, "voucher_id");
    // An id sent as text gives nothing.
    return id.is_number_integer() ? std::optional<qint64>(id.get<qint64>()) : std::nullopt;
}

// Code "102" with name "银行存款" and direction DEBIT gives "102 银行存款  借". An inactive subject carries
// its mark before the direction, and a subject with neither direction gets no ending.
QString acctVoucherSubjectItemText(const AcctChartSubject& subject) {
    QString text = (subject.codeAsLoaded + u' ' + subject.name).trimmed();
    if (!subject.isActive) text += QStringLiteral("（已停用）");
    const QString direction = acctSubjectDirectionOf(subject);
    if (direction == u"DEBIT") text += QStringLiteral("  借");
    if (direction == u"CREDIT") text += QStringLiteral("  贷");
    return text;
}

bool acctVoucherIsReadOnly(const AcctVoucherState& voucher) {
    return voucher.status == u"POSTED" || voucher.status == u"REVERSED";
}

// This test ignores case and outer blanks, while acctVoucherIsReadOnly and acctVoucherCanSubmit
// compare the status as it stands.
bool acctVoucherIsDraft(const AcctVoucherState& voucher) {
    return voucher.status.trimmed().toUpper() == u"DRAFT";
}

// Meant for vouchers that acctVoucherIsReadOnly accepts: any status other than REVERSED is worded
// as posted.
QString acctVoucherReadOnlyChipText(const AcctVoucherState& voucher) {
    return voucher.status == u"REVERSED" ? QStringLiteral("已红冲不可修改") : QStringLiteral("已记账不可修改");
}

bool acctVoucherHas521(const QList<AcctVoucherRowInput>& rows) {
    // The whole code must match, so a longer code that begins with 521 does not count.
    return std::any_of(rows.cbegin(), rows.cend(),
                       [](const AcctVoucherRowInput& row) { return row.subjectCode == u"521"; });
}

QString acctVoucherEditTitle(const AcctVoucherState& voucher) {
    // The number decides, not the id: a saved voucher without a number still carries the title of
    // a new one.
    return voucher.voucherNo.isEmpty() ? QStringLiteral("新建凭证") : QStringLiteral("凭证 ") + voucher.voucherNo;
}

bool acctVoucherCanSubmit(const AcctVoucherState& voucher) {
    return voucher.id && voucher.status == u"DRAFT";
}

// Either sign is enough, the link to the reversed voucher or the source text, so a voucher that
// has only one of them is still recognised.
bool acctVoucherIsReversal(const AcctVoucherState& voucher) {
    return voucher.reversalOf.has_value() || voucher.source == u"reverse";
}

// Reversals, reversed vouchers and those from the two listed sources pass at once. Otherwise a
// single row summary or the remark has to contain "更正" or "订正", as in "更正上月运费".
bool acctVoucherSubmitWithoutAttachmentAllowed(const AcctVoucherState& voucher) {
    const auto corrects = [](const QString& text) {
        return text.contains(QStringLiteral("更正")) || text.contains(QStringLiteral("订正"));
    };
    if (voucher.reversalOf) return true;
    if (voucher.source == u"reverse") return true;
    if (voucher.status == u"REVERSED") return true;
    // A depreciation voucher is made by the service from the asset's schedule; it has no paper of its own.
    if (voucher.source == u"carry_forward" || voucher.source == u"depreciation") return true;
    for (const AcctVoucherRowInput& row : voucher.rows) {
        if (corrects(row.summary)) return true;
    }
    return corrects(voucher.remark);
}

QString acctVoucherSubmitDisabledReason(const AcctVoucherState& voucher) {
    // Has to be tested before the status: an unsaved voucher can already be a DRAFT and would
    // otherwise get the empty text that means submitting is possible.
    if (!voucher.id) return QStringLiteral("本凭证还没有保存：请先点「保存草稿」，保存后即可提交审核。");
    if (voucher.status == u"DRAFT") return QString();
    if (voucher.status == u"AUDITED")
        return QStringLiteral("本凭证已审核，无需再次提交审核；确认无误后点「记账（不可逆）」完成记账。");
    if (voucher.status == u"POSTED") return QStringLiteral("本凭证已记账，不能再提交审核。");
    if (voucher.status == u"REVERSED") return QStringLiteral("本凭证已红冲，不能再提交审核。");
    return QStringLiteral("本凭证当前是「") + acctVoucherStatusText(voucher.status) +
           QStringLiteral("」，不能提交审核。");
}

// Editable vouchers get submit and post, read-only ones at most the reversal. Where an action the
// user may look for is closed, the note says why.
AcctVoucherActions acctVoucherActions(const AcctVoucherState& voucher) {
    AcctVoucherActions actions;
    const bool readOnly = acctVoucherIsReadOnly(voucher);
    if (!readOnly) {
        actions.editable = true;
        actions.submitEnabled = acctVoucherCanSubmit(voucher);
        actions.postEnabled = voucher.status == u"AUDITED";
        // The reason is never empty here: submitting is off either for want of an id or because
        // the status is not DRAFT, and both cases have a text.
        if (!actions.submitEnabled) actions.note = acctVoucherSubmitDisabledReason(voucher);
        return actions;
    }
    // Among read-only vouchers only a posted one that is not itself a reversal gets through, so a
    // voucher is reversed once and a reversal is not reversed again.
    if (!voucher.reversalOf && voucher.source != u"reverse" && voucher.status != u"REVERSED") {
        actions.reverse = true;
        return actions;
    }
    // Being a reversal is tested first, so a reversal whose own status is REVERSED gets the
    // wording for reversals.
    actions.note =
        acctVoucherIsReversal(voucher)
            ? QStringLiteral(
                  "本凭证是红字凭证（更正类凭证），不能再次红冲。如果这张红字凭证本身记错了，请新开一张"
                  "更正凭证并在摘要里写明更正原因。")
            : QStringLiteral("本凭证已红冲，不能再红冲。如需重新记账，请新开一张凭证并在摘要里写明原因。");
    return actions;
}

Json acctVoucherActionBody(const QString& phone, qint64 ledgerId, qint64 voucherId,
                           std::optional<QString> reason) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["ledger_id"] = ledgerId;
    body["voucher_id"] = voucherId;
    // Without a reason the member is left out and not sent as null; an empty reason is still sent.
    if (reason) body["reason"] = json::str(*reason);
    return body;
}
