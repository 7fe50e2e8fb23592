#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class AppDialog;
class QVBoxLayout;
class QWidget;

// The read-only tax guides: a centred dialog with a title, scrolling content and the one button
// "知道了"; a click outside closes it too. Each show… function resolves when its dialog closes.

// The frame the guides share: the dialog (named `objectName`) and the layout of its scrolling
// content, to fill before openDialog().
struct AcctGuideDialogFrame {
    AppDialog* dialog = nullptr;
    QVBoxLayout* content = nullptr;
};
AcctGuideDialogFrame acctGuideDialogFrame(QWidget* context, const QString& title, const QString& objectName);
// A wrapped plain-text label drawn by the style sheet's rule for its text role (see
// acct_parts::roleLabel).
QWidget* acctGuideText(const QString& text, const char* role);

// "账面利润是怎么算出来的" and "什么时候填报？": the bullet lines in the shared form, then "依据：".
QCoro::Task<> showAcctTaxAdjustProfitGuideDialog(QWidget* context);
QCoro::Task<> showAcctTaxAdjustWhenToFileGuideDialog(QWidget* context);
