/*
 * Builds the guide to the loss-compensation inputs from fixed texts, top to bottom, and then opens
 * it and waits until it closes.
 */
#include "ui/acct/reports/acct_loss_compensation_guide_dialog.h"

#include "core/acct/reports/acct_tax_guides.h"
#include "ui/acct/reports/acct_tax_adjust_guide_dialog.h"
#include "ui/kit/dialogs.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QCoro::Task<> showAcctLossCompensationGuideDialog(QWidget* context) {
    const AcctGuideDialogFrame frame =
        acctGuideDialogFrame(context, u"报表附注项（亏损弥补）怎么填"_s, u"acctLossCompensationGuide"_s);
    frame.content->addWidget(acctGuideText(kAcctLossCompensationGuideIntro, "body"));
    // Numbers the entries from 0 in list order, so the first is named
    // acct_loss_compensation_guide_0; reordering the guides moves the names with them.
    int index = 0;
    // Each guide gets a widget of its own, which keeps its title and five paragraphs together
    // under one object name. An empty list would leave just the introduction and the note.
    for (const AcctLossCompensationGuide& guide : acctLossCompensationGuides()) {
        auto* entry = new QWidget();
        entry->setObjectName(u"acct_loss_compensation_guide_%1"_s.arg(index++));
        auto* layout = new QVBoxLayout(entry);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(4);
        layout->addWidget(acctGuideText(guide.title, "tealTitle"));
        layout->addWidget(acctGuideText(u"填在哪："_s + guide.whereToFill, "body"));
        layout->addWidget(acctGuideText(u"含义："_s + guide.meaning, "body"));
        layout->addWidget(acctGuideText(u"来源："_s + guide.source, "body"));
        layout->addWidget(acctGuideText(u"怎么获取："_s + guide.howToObtain, "body"));
        layout->addWidget(acctGuideText(u"依据："_s + guide.basis, "body"));
        frame.content->addWidget(entry);
    }
    frame.content->addWidget(acctGuideText(kAcctLossCompensationGuideNote, "hint12"));
    co_await openDialog(frame.dialog);
}
