#pragma once

#include "base/money.h"
#include "core/acct/setup/acct_setup.h"
#include "core/acct/subjects/acct_subject_option.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the opening-balance card of the set-up wizard shows, computed from the page's rows, subject
// list, active row and side: the subjects offered, each row's hint, the totals, the issue card and
// the pairing card with its gap button. Pure; the card only draws it. The functions that compute it
// over the chart as sent are in acct_opening_card_view.h (core only).

// A subject offered in a row's drop-down (P&L subjects are never offered).
struct AcctOpeningSubjectOption {
    QString code;
    QString text;
    QList<AcctSubjectTag> tags;
    bool selectable = false;
};

struct AcctOpeningRowView {
    // The row's code names a subject of the list.
    bool known = false;
    // "debit", "credit" or "": the column the subject's balance belongs in.
    QString suggestColumn;
    QString hint;
    // The hint says the amount stands in the other column.
    bool hintWarns = false;
};

// A hint box's content (see AcctDebitCreditHintCard).
struct AcctOpeningHint {
    QString title;
    QString secondText;
    QString subjectLabel;
    QString side;
    QStringList partnerLabels;
    QStringList reversedLabels;
    // The gap button; empty when none.
    QString gapButtonText;
    QString gapSide;
    Money gap;
};

struct AcctOpeningCardView {
    QList<AcctOpeningSubjectOption> options;
    QList<AcctOpeningRowView> rows;
    // "借方合计 … 元 ／ 贷方合计 … 元 · …"; shown only with subjects.
    QString totals;
    bool balanced = true;
    std::optional<AcctOpeningHint> issueCard;
    std::optional<AcctOpeningHint> pairingCard;
};

// The direction guide's two lists, each joined with "、", or "（暂无可选科目）".
struct AcctOpeningGuideLists {
    QString debit;
    QString credit;
};
