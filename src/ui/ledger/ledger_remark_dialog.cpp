#include "ui/ledger/ledger_remark_dialog.h"

#include "ui/kit/dialogs.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class LedgerRemarkDialog : public ValueDialog<QString> {
public:
    LedgerRemarkDialog(QWidget* parent, const LedgerRemarkDialogOptions& options)
        : ValueDialog<QString>(parent, Placement::centered,
                               {.dismissOnOutsideClick = true, .escapeDismisses = true}),
          ctrl_(new QLineEdit(options.initialText)) {
        setObjectName(QStringLiteral("ledgerRemarkDialog"));
        setPreferredWidth(360);

        auto* content = new QWidget();
        auto* body = new QVBoxLayout(content);
        body->setContentsMargins(22, 20, 22, 8);
        body->setSpacing(10);
        auto* title = new QLabel(options.title);
        title->setObjectName(QStringLiteral("dialogTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        body->addWidget(title);
        auto* label = new QLabel(QStringLiteral("备注名"));
        label->setObjectName(QStringLiteral("fieldLabel"));
        label->setBuddy(ctrl_);
        body->addSpacing(2);
        body->addWidget(label);
        ctrl_->setObjectName(options.fieldKey);
        ctrl_->setPlaceholderText(options.hintText);
        ctrl_->setMaxLength(kLedgerRemarkMaxLength);
        ctrl_->setClearButtonEnabled(true);
        body->addWidget(ctrl_);

        auto* buttons = new QHBoxLayout();
        buttons->setContentsMargins(22, 8, 22, 18);
        buttons->setSpacing(12);
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"));
        cancel->setObjectName(QStringLiteral("dialogCancel"));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
        auto* save = primaryButton(QStringLiteral("保存"));
        save->setObjectName(options.saveKey);
        save->setDefault(true);
        connect(save, &QPushButton::clicked, this, [this] { finishWith(ctrl_->text().trimmed()); });
        buttons->addWidget(save);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(new DialogScrollArea(content));
        layout->addLayout(buttons);
    }

private:
    QLineEdit* ctrl_;
};

}  // namespace

QCoro::Task<std::optional<QString>> showLedgerRemarkDialog(QWidget* context,
                                                           LedgerRemarkDialogOptions options) {
    co_return co_await openValueDialog<QString>(new LedgerRemarkDialog(context, options));
}
