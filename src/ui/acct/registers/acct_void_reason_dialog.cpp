#include "ui/acct/registers/acct_void_reason_dialog.h"

#include "core/acct/registers/acct_document_void.h"
#include "ui/kit/form_kit.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr int kAcctVoidReasonDialogReasonLimit = 50;

// The reason field: up to two lines, at most kReasonLimit code points, with its counter.
class AcctVoidReasonDialog : public FormDialog<QString> {
public:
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
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);

        field_ = new QPlainTextEdit();
        field_->setObjectName(QStringLiteral("acct_void_reason_field"));
        field_->setPlaceholderText(QStringLiteral("例如：金额填错、票号录错、重复登记"));
        field_->setTabChangesFocus(true);
        const QFontMetrics metrics(field_->font());
        field_->setFixedHeight(metrics.lineSpacing() * 2 + 22);

        FormField* reason = addField(QStringLiteral("废弃原因（必填）"), field_);
        // The body stands between the title and the field.
        if (auto* column = qobject_cast<QVBoxLayout*>(reason->parentWidget()->layout()))
            column->insertWidget(column->indexOf(reason), body);
        reason->setValidator(
            [this] { return acctVoidReasonError(field_->toPlainText()).value_or(QString()); });

        counter_ = new QLabel();
        counter_->setObjectName(QStringLiteral("acct_void_reason_counter"));
        counter_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // The error on the left and the counter on the right of one line under the field.
        auto* column = static_cast<QVBoxLayout*>(reason->layout());
        column->removeWidget(reason->errorLabel());
        auto* under = new QHBoxLayout();
        under->setContentsMargins(0, 0, 0, 0);
        under->addWidget(reason->errorLabel(), 1);
        under->addWidget(counter_, 0, Qt::AlignTop);
        column->addLayout(under);

        connect(field_, &QPlainTextEdit::textChanged, this, [this, reason] {
            limitToReasonLength();
            reason->clearError();
            counter_->setText(QStringLiteral("%1/%2")
                                  .arg(acctCodePointCount(field_->toPlainText()))
                                  .arg(kAcctVoidReasonDialogReasonLimit));
        });
        counter_->setText(QStringLiteral("0/%1").arg(kAcctVoidReasonDialogReasonLimit));
        setFocusProxy(field_);
    }

protected:
    void showEvent(QShowEvent* event) override {
        FormDialog<QString>::showEvent(event);
        field_->setFocus(Qt::OtherFocusReason);
    }

private:
    // Cuts what goes past the limit, never inside a surrogate pair, keeping the cursor at the end.
    void limitToReasonLength() {
        const QString text = field_->toPlainText();
        if (acctCodePointCount(text) <= kAcctVoidReasonDialogReasonLimit) return;
        qsizetype cut = 0;
        for (int points = 0; points < kAcctVoidReasonDialogReasonLimit && cut < text.size(); ++points)
            cut += text.at(cut).isHighSurrogate() && cut + 1 < text.size() ? 2 : 1;
        const QSignalBlocker block(field_);
        field_->setPlainText(text.left(cut));
        field_->moveCursor(QTextCursor::End);
    }

    QPlainTextEdit* field_ = nullptr;
    QLabel* counter_ = nullptr;
};

}  // namespace

QCoro::Task<std::optional<QString>> promptAcctVoidReason(QWidget* context, QString subject) {
    co_return co_await openValueDialog<QString>(new AcctVoidReasonDialog(context, subject));
}
