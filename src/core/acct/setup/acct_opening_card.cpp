/*
 * Builds the opening-balance card's view from the typed rows, the subjects and the active cell:
 * the options, a hint per row, the totals and up to two hint cards. Each call computes everything
 * anew and keeps no state. The rows are handed to the checks as one list, and the row indexes that
 * come back are used to look up `rows` again.
 */
#include "core/acct/setup/acct_opening_card.h"
#include "core/acct/setup/acct_opening_card_view.h"
#include "core/acct/setup/acct_setup_wire.h"

#include "core/acct/subjects/acct_opening_check.h"
#include "core/acct/subjects/acct_opening_direction_wire.h"
#include "core/acct/subjects/acct_subject_pairing_wire.h"
#include "core/acct/subjects/acct_subject_tree_wire.h"

using namespace Qt::StringLiterals;

namespace {

// Trimmed so that an empty code or name leaves no stray space.
QString acctOpeningCardLabelOf(const Json& subject) {
    return (json::text(subject, "code") + u' ' + json::text(subject, "name")).trimmed();
}

QString otherSide(const QString& side) {
    if (side == u"debit") return u"credit"_s;
    if (side == u"credit") return u"debit"_s;
    // An empty result tells the callers that no side is active, and they fall back to another
    // source.
    return QString();
}

}  // namespace

AcctOpeningCardView acctOpeningCardView(const QList<AcctOpeningRowText>& rows, const Json& subjects, int activeRow,
                                        const QString& activeSide) {
    AcctOpeningCardView view;
    for (const AcctSubjectDropdownEntry& entry : acctSubjectDropdownEntries(subjects)) {
        // These subjects are missing only from the options; the row lookup below still searches
        // all subjects, so a typed code of this kind is recognised.
        if (acctOpeningIsPnlSubject(entry.subject)) continue;
        // Entries that can't be selected stay in the list with their flag.
        view.options.append({json::text(entry.subject, "code"), acctSubjectOptionText(entry.subject),
                             acctSubjectOptionTags(entry.subject), entry.selectable});
    }
    for (const AcctOpeningRowText& row : rows) {
        // A view is appended for every row, unknown codes included, so the view's rows keep the
        // order and indexes of the input.
        AcctOpeningRowView rowView;
        const Json* subject = acctSubjectByCode(subjects, row.code.trimmed());
        rowView.known = subject != nullptr;
        if (subject) {
            const QString direction = acctSubjectDirectionOf(*subject);
            rowView.suggestColumn = acctOpeningSuggestColumn(direction);
            // Looks at whether the opposite column has text, not at its amount: a DEBIT subject
            // with "0" typed under credit counts too.
            const bool other = (direction == u"DEBIT" && !row.credit.trimmed().isEmpty()) ||
                               (direction == u"CREDIT" && !row.debit.trimmed().isEmpty());
            if (!direction.isEmpty())
                rowView.hint = acctOpeningRowHint(direction, other, acctOpeningCardLabelOf(*subject));
            // The warning is recognised by this phrase in the hint, so it must stay the same as
            // the wording acctOpeningRowHint uses.
            rowView.hintWarns = rowView.hint.contains(u"现在填的是另一列"_s);
        }
        view.rows.append(rowView);
    }
    // Without subjects the view stops here, with totals and both cards left unset.
    if (subjects.empty()) return view;

    const Json all = acctOpeningRowsAsStrings(rows);
    const AcctOpeningCheck check = acctCheckOpening(all);
    view.balanced = check.balanced;
    // The absolute difference is shown, so the text is the same whichever side is larger: 100
    // against 80 gives "差 20.00 元" either way.
    view.totals = u"借方合计 "_s + check.debitTotal.toFixed(2) + u" 元 ／ 贷方合计 "_s + check.creditTotal.toFixed(2) +
                  u" 元"_s +
                  (check.balanced ? u" · 借贷已平衡"_s
                                  : u" · 差 "_s + check.difference.abs().toFixed(2) + u" 元（借贷必须相等才能保存）"_s);

    const QList<AcctOpeningRowIssue> issues = acctOpeningRowIssues(all, subjects);
    // One card lists every issue, but its subject, side and partner labels come from the first one
    // only.
    if (!issues.isEmpty()) {
        AcctOpeningHint card;
        card.title = u"有科目填错了方向"_s;
        QStringList texts;
        // Indexes start at 0 and the shown row numbers at 1.
        for (const AcctOpeningRowIssue& issue : issues)
            texts.append(u"第 %1 行："_s.arg(issue.rowIndex + 1) + issue.text());
        card.secondText = texts.join(u"\n\n"_s);
        card.subjectLabel = issues.first().subjectLabel;
        const QString code = rows.value(issues.first().rowIndex).code.trimmed();
        // The side opposite the active cell wins; the issue's own suggestion serves when no side
        // is active.
        const QString side = otherSide(activeSide).isEmpty() ? issues.first().suggestedSide : otherSide(activeSide);
        card.side = side;
        if (!code.isEmpty()) {
            card.partnerLabels = acctPartnerSubjectLabels(subjects, code, side);
            card.reversedLabels = acctReversedPartnerSubjectLabels(subjects, code, side);
        }
        view.issueCard = card;
    }

    const QString activeCode = activeRow >= 0 ? rows.value(activeRow).code.trimmed() : QString();
    const AcctOpeningGapGuide gap =
        acctOpeningGapGuide(activeRow >= 0 ? std::optional<int>(activeRow) : std::nullopt, all, subjects);
    // Needs a code in the active row, and then either an active side or a positive gap with a
    // known side; otherwise there is nothing to pair.
    if (!activeCode.isEmpty() && (!activeSide.isEmpty() || (!gap.side.isEmpty() && gap.gap > Money()))) {
        AcctOpeningHint card;
        QString side = otherSide(activeSide);
        // Debit is the last resort, reached only when `activeSide` is set to neither of the two
        // sides and the gap names none.
        if (side.isEmpty()) side = gap.side.isEmpty() ? u"debit"_s : gap.side;
        card.side = side;
        const Json* subject = acctSubjectByCode(subjects, activeCode);
        // A code found in no subject stands for itself as the label.
        card.subjectLabel = subject ? acctOpeningCardLabelOf(*subject) : activeCode;
        card.partnerLabels = acctPartnerSubjectLabels(subjects, activeCode, side);
        card.reversedLabels = acctReversedPartnerSubjectLabels(subjects, activeCode, side);
        // The card can appear without this part, so an empty button text is a normal state. A
        // credit gap of 20 offers "贷方" with 20.00 filled in.
        if (gap.needed()) {
            card.gapSide = gap.side;
            card.gap = gap.gap;
            card.gapButtonText = u"按差额加一行"_s + (gap.side == u"debit" ? u"借方"_s : u"贷方"_s) + u"（金额已填 "_s +
                                 gap.gap.toFixed(2) + u" 元，请选择科目）"_s;
        }
        view.pairingCard = card;
    }
    return view;
}

AcctOpeningGuideLists acctOpeningGuideLists(const Json& subjects) {
    const AcctOpeningDirectionGuide guide = acctOpeningGuideByDirection(subjects);
    const auto joined = [](const QStringList& labels) {
        // An empty direction gets a placeholder, so neither list is ever blank.
        return labels.isEmpty() ? u"（暂无可选科目）"_s : labels.join(u"、"_s);
    };
    return {joined(guide.debit), joined(guide.credit)};
}
