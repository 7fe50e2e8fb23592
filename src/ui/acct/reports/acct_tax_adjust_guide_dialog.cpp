/*
 * Builds the read-only guide dialogs in two stages. A shared frame function makes the heading, the
 * scroll area and the closing button and hands back an empty content layout. showGuide() then
 * fills that layout from a guide's lines and basis, and opens the dialog once it is complete. The
 * two public functions differ only in the guide text and the object name they pass.
 */
#include "ui/acct/reports/acct_tax_adjust_guide_dialog.h"

#include "core/acct/reports/acct_tax_guides.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/kit/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AcctGuideDialogFrame acctGuideDialogFrame(QWidget* context, const QString& title, const QString& objectName) {
    auto* dialog =
        new AppDialog(context, AppDialog::Placement::centered, {.dismissOnOutsideClick = true, .escapeDismisses = true});
    dialog->setObjectName(objectName);
    dialog->setPreferredWidth(460);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);
    auto* heading = new QLabel(title);
    heading->setObjectName(u"dialogTitle"_s);
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    heading->setProperty("acctText", u"heading"_s);
    layout->addWidget(heading);
    auto* body = new QWidget();
    auto* content = new QVBoxLayout(body);
    content->setContentsMargins(0, 0, 4, 0);
    content->setSpacing(8);
    auto* scroll = new DialogScrollArea(body);
    scroll->setObjectName(u"acctGuideScroll"_s);
    // The stretch of 1 gives spare height to the scroll area, so a long guide scrolls while the
    // heading and button stay in view.
    layout->addWidget(scroll, 1);
    auto* ok = new QPushButton(u"知道了"_s);
    ok->setObjectName(u"acctGuideOk"_s);
    ok->setCursor(Qt::PointingHandCursor);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    return {dialog, content};
}

QWidget* acctGuideText(const QString& text, const char* role) {
    return acct_parts::roleLabel(text, role);
}

namespace {

// The guide and name are taken by value because the callers pass temporaries; the coroutine keeps
// its own copies across the wait.
QCoro::Task<> showGuide(QWidget* context, AcctGuideText guide, QString objectName) {
    const AcctGuideDialogFrame frame = acctGuideDialogFrame(context, guide.title, objectName);
    for (const QString& line : guide.lines) {
        auto* row = new QWidget();
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(2);
        // Top alignment keeps the bullet beside the first line when the text next to it wraps.
        rowLayout->addWidget(acctGuideText(u"· "_s, "tealBullet"), 0, Qt::AlignTop);
        rowLayout->addWidget(acctGuideText(line, "body14"), 1);
        frame.content->addWidget(row);
    }
    frame.content->addWidget(acctGuideText(u"依据："_s + guide.basis, "hint12"));
    co_await openDialog(frame.dialog);
}

}  // namespace

QCoro::Task<> showAcctTaxAdjustProfitGuideDialog(QWidget* context) {
    return showGuide(context, acctTaxAdjustProfitGuide(), u"acctTaxAdjustProfitGuide"_s);
}

QCoro::Task<> showAcctTaxAdjustWhenToFileGuideDialog(QWidget* context) {
    return showGuide(context, acctTaxAdjustWhenToFileGuide(), u"acctTaxAdjustWhenToFileGuide"_s);
}
