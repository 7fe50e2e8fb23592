/*
 * Builds form fields and the dialog around them. A field's error label is also its state:
 * validate() writes the text, error() reads it back, and an empty text means the value passed.
 * Once a limit is set, text changes also run keepToLimit(), which trims the editor and refreshes
 * the count. buildFormDialog() connects cancel but leaves save to FormDialog, which closes only
 * when validateFormFields() passes.
 */
#include "ui/kit/form_kit.h"

#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

FormField::FormField(const QString& label, QWidget* editor, QWidget* parent)
    : QWidget(parent), editor_(editor), label_(new QLabel(label)), error_(new QLabel()) {
    label_->setObjectName(QStringLiteral("fieldLabel"));
    label_->setBuddy(editor_);
    error_->setObjectName(QStringLiteral("formFieldError"));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    error_->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(label_);
    layout->addWidget(editor_);
    layout->addWidget(error_);
    setFocusProxy(editor_);
    // Other kinds of editor are not watched, so their error stays until it is next set or cleared.
    if (auto* line = qobject_cast<QLineEdit*>(editor_))
        connect(line, &QLineEdit::textChanged, this, [this] { clearError(); });
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor_))
        connect(text, &QPlainTextEdit::textChanged, this, [this] { clearError(); });
}

// Without a validator the text is empty, which clears an earlier error and passes.
bool FormField::validate() {
    setError(validator_ ? validator_() : QString());
    return error().isEmpty();
}

void FormField::setError(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

QString FormField::error() const {
    return error_->text();
}

// A later call changes only the limit; the counter, its name and the connections stay from the
// first call. Text already in the editor is trimmed at once.
void FormField::setCharacterLimit(int limit, const QString& counterName) {
    limit_ = limit;
    if (!counter_) {
        counter_ = new QLabel();
        counter_->setObjectName(counterName);
        counter_->setTextFormat(Qt::PlainText);
        counter_->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // The cast relies on the constructor having installed a QVBoxLayout.
        auto* column = static_cast<QVBoxLayout*>(layout());
        column->removeWidget(error_);
        auto* under = new QHBoxLayout();
        under->setContentsMargins(0, 0, 0, 0);
        under->addWidget(error_, 1);
        under->addWidget(counter_, 0, Qt::AlignTop);
        column->addLayout(under);
        const auto changed = [this] { keepToLimit(); };
        if (auto* line = qobject_cast<QLineEdit*>(editor_))
            connect(line, &QLineEdit::textChanged, this, changed);
        if (auto* text = qobject_cast<QPlainTextEdit*>(editor_))
            connect(text, &QPlainTextEdit::textChanged, this, changed);
    }
    keepToLimit();
}

QString FormField::editorText() const {
    if (auto* line = qobject_cast<QLineEdit*>(editor_)) return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(editor_)) return text->toPlainText();
    return QString();
}

void FormField::keepToLimit() {
    const QString text = editorText();
    qsizetype cut = 0;
    int points = 0;
    // Walks UTF-16 units but counts a surrogate pair once. With a limit of 2, "a😀b" has 4 units:
    // cut goes to 1, then 3, leaving "a😀" and "2/2". A high surrogate at the very end counts as
    // one unit, so cut never passes the end.
    while (cut < text.size() && points < limit_) {
        cut += text.at(cut).isHighSurrogate() && cut + 1 < text.size() ? 2 : 1;
        ++points;
    }
    if (cut < text.size()) {
        if (auto* line = qobject_cast<QLineEdit*>(editor_)) {
            // Unblocked, setText() would emit textChanged and re-enter this function.
            const QSignalBlocker block(line);
            line->setText(text.left(cut));
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(editor_)) {
            const QSignalBlocker block(edit);
            edit->setPlainText(text.left(cut));
            // setPlainText() puts the cursor at the start, where further typing would land.
            edit->moveCursor(QTextCursor::End);
        }
    }
    counter_->setText(QStringLiteral("%1/%2").arg(points).arg(limit_));
}

FormDialogParts buildFormDialog(AppDialog* dialog, const FormDialogOptions& options) {
    if (!options.objectName.isEmpty()) dialog->setObjectName(options.objectName);
    dialog->setPreferredWidth(options.width);

    auto* content = new QWidget();
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(22, 20, 22, 8);
    body->setSpacing(10);
    auto* title = new QLabel(options.title);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    body->addWidget(title);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(22, 8, 22, 18);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("dialogCancel"));
    // Buttons in a dialog are auto-default, so a focused cancel would otherwise take the default
    // role from save.
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    QPushButton* save = primaryButton(options.saveText);
    save->setObjectName(options.saveKey.isEmpty() ? QStringLiteral("dialogConfirm") : options.saveKey);
    save->setDefault(true);
    buttons->addWidget(save);

    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the title and fields scroll; the buttons stay outside, in view.
    layout->addWidget(new DialogScrollArea(content));
    layout->addLayout(buttons);
    return {body, cancel, save};
}

bool validateFormFields(const QList<FormField*>& fields) {
    FormField* firstFailed = nullptr;
    for (FormField* field : fields)
        if (!field->validate() && !firstFailed) firstFailed = field;
    if (firstFailed) firstFailed->editor()->setFocus(Qt::OtherFocusReason);
    return !firstFailed;
}
