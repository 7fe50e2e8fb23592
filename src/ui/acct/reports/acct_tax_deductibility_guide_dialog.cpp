/*
 * Builds a dialog from the list of deductibility guides, one block for each with its title,
 * meaning, action and basis, adds the closing note and waits in the dialog.
 */
#include "ui/acct/reports/acct_tax_deductibility_guide_dialog.h"

#include "core/acct/reports/acct_tax_guides.h"
#include "ui/acct/reports/acct_tax_adjust_guide_dialog.h"
#include "ui/kit/dialogs.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QCoro::Task<> showAcctTaxDeductibilityGuideDialog(QWidget* context) {
    const AcctGuideDialogFrame frame =
        acctGuideDialogFrame(context, u"「能否税前扣除」怎么选"_s, u"acctTaxDeductibilityGuide"_s);
    int index = 0;
    for (const AcctTaxDeductibilityGuide& guide : acctTaxDeductibilityGuides()) {
        auto* entry = new QWidget();
        // Numbers follow list order from 0, so the first block is acct_tax_deductibility_guide_0.
        entry->setObjectName(u"acct_tax_deductibility_guide_%1"_s.arg(index++));
        auto* layout = new QVBoxLayout(entry);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(4);
        layout->addWidget(acctGuideText(guide.title, "tealTitle"));
        layout->addWidget(acctGuideText(u"含义："_s + guide.meaning, "body"));
        layout->addWidget(acctGuideText(u"业主需要怎么做："_s + guide.whatToDo, "body"));
        layout->addWidget(acctGuideText(u"依据："_s + guide.basis, "body"));
        frame.content->addWidget(entry);
    }
    frame.content->addWidget(acctGuideText(kAcctTaxDeductibilityGuideNote, "hint12"));
    // The content is complete before this line, because the coroutine suspends here until the
    // dialog closes.
    co_await openDialog(frame.dialog);
}
