/*
 * Asks why an entry is being voided and gives back the trimmed reason. The dialog hands its form
 * base one callback for the value and its form field another for the check, and both read the text
 * field when they are called, so neither keeps a copy of the text.
 */
#include "ui/acct/registers/acct_void_reason_dialog.h"

#include "core/acct/registers/acct_document_void.h"
#include "ui/kit/form_kit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>

namespace {

constexpr int kAcctVoidReasonDialogReasonLimit = 50;

// The reason field: up to two lines, at most the limit in code points, with its counter.
class AcctVoidReasonDialog : public FormDialog<QString> {
public:
    // The value callback goes to the base before field_ exists, so it must not be called until the
    // constructor body has made the field.
    AcctVoidReasonDialog(QWidget* parent, const QString& subject)
        : FormDialog<QString>(parent,
                              {.title = QStringLiteral("标记为已废弃"),
                               .objectName = QStringLiteral("acct_void_reason_dialog"),
                               .saveText = QStringLiteral("确认废弃"),
                               .saveKey = QStringLiteral("acct_void_confirm_button")},
                              [this] { return field_->toPlainText().trimmed(); }) {
        auto* body = new QLabel(
            subject + QStringLiteral("将被标记为「已废弃」：之后只作留痕展示，不再参与合计与申报口径"
                                     "等有效统计，也不能再修改或补挂附件。"));
        body->setObjectName(QStringLiteral("acct_void_reason_body"));
        // Plain text keeps any markup characters in the caller's subject visible as typed.
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);

        field_ = new QPlainTextEdit();
        field_->setObjectName(QStringLiteral("acct_void_reason_field"));
        field_->setPlaceholderText(QStringLiteral("例如：金额填错、票号录错、重复登记"));
        field_->setTabChangesFocus(true);
        // Height of two text lines plus 22 pixels for the frame and margins: a line spacing of 18
        // gives 58.
        const QFontMetrics metrics(field_->font());
        field_->setFixedHeight(metrics.lineSpacing() * 2 + 22);

        addWidget(body);
        FormField* reason = addField(QStringLiteral("废弃原因（必填）"), field_);
        // The validator answers an empty string when acctVoidReasonError finds nothing wrong.
        reason->setValidator(
            [this] { return acctVoidReasonError(field_->toPlainText()).value_or(QString()); });
        reason->setCharacterLimit(kAcctVoidReasonDialogReasonLimit,
                                  QStringLiteral("acct_void_reason_counter"));
        setFocusProxy(field_);
    }

protected:
    void showEvent(QShowEvent* event) override {
        FormDialog<QString>::showEvent(event);
        field_->setFocus(Qt::OtherFocusReason);
    }

private:
    QPlainTextEdit* field_ = nullptr;
};

}  // namespace

QCoro::Task<std::optional<QString>> promptAcctVoidReason(QWidget* context, QString subject) {
    co_return co_await openValueDialog<QString>(new AcctVoidReasonDialog(context, subject));
}
