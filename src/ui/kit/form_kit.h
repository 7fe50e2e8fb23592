#pragma once

#include "ui/kit/dialogs.h"

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QVBoxLayout;

// One field of a form: its label above ("fieldLabel", the editor's buddy), the editor, and an
// inline error under it ("formFieldError"), hidden while there is none. The validator answers the
// system's text of what is wrong, or "" when the value is fine; a line or plain-text editor's error
// clears as soon as its text changes.
class FormField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<QString()>;

    // Takes ownership of `editor`.
    FormField(const QString& label, QWidget* editor, QWidget* parent = nullptr);

    void setValidator(Validator validator) { validator_ = std::move(validator); }
    // Runs the validator and shows its text; true when the value is fine (or there is no validator).
    bool validate();
    void setError(const QString& text);
    void clearError() { setError(QString()); }
    QString error() const;

    // Keeps a line or plain-text editor to `limit` characters (code points: a cut never splits a
    // surrogate pair, and the cursor stays at the end) and counts them as "n/limit" in a label named
    // `counterName`, right of the error on the line under the editor.
    void setCharacterLimit(int limit, const QString& counterName);

    QWidget* editor() const { return editor_; }
    QLabel* label() const { return label_; }
    QLabel* errorLabel() const { return error_; }
    // The counter, once there is a limit.
    QLabel* counterLabel() const { return counter_; }

private:
    QString editorText() const;
    void keepToLimit();

    QWidget* editor_;
    QLabel* label_;
    QLabel* error_;
    QLabel* counter_ = nullptr;
    int limit_ = 0;
    Validator validator_;
};

struct FormDialogOptions {
    QString title;
    // The dialog's object name.
    QString objectName;
    QString saveText = QStringLiteral("保存");
    // The save button's object name ("dialogConfirm" when empty).
    QString saveKey;
    int width = 360;
    DialogOptions dismiss{.dismissOnOutsideClick = true, .escapeDismisses = true};
};

// The parts a form dialog is built from; see FormDialog.
struct FormDialogParts {
    QVBoxLayout* fields;
    QPushButton* cancel;
    QPushButton* save;
};
// Lays out a centred dialog: the title ("dialogTitle"), a scrolling column for the fields, and a
// row of "取消" ("dialogCancel", rejects) and the primary save button.
FormDialogParts buildFormDialog(AppDialog* dialog, const FormDialogOptions& options);
// Validates every field and shows each error; focuses the first field that failed. True when all passed.
bool validateFormFields(const QList<FormField*>& fields);

// A dialog of fields that closes with a value of type R: "保存" validates every field and, when
// all pass, closes with what `result` makes of them; otherwise it stays open with the errors
// shown. Open it with openValueDialog().
template <class R>
class FormDialog : public ValueDialog<R> {
public:
    FormDialog(QWidget* parent, const FormDialogOptions& options, std::function<R()> result)
        : ValueDialog<R>(parent, AppDialog::Placement::centered, options.dismiss),
          parts_(buildFormDialog(this, options)),
          result_(std::move(result)) {
        QObject::connect(parts_.save, &QPushButton::clicked, this, [this] {
            if (validateFormFields(fields_)) this->finishWith(result_());
        });
    }

    // Adds a field under the ones before; the dialog owns it.
    FormField* addField(const QString& label, QWidget* editor) {
        auto* field = new FormField(label, editor);
        spaceBelowTitle();
        parts_.fields->addWidget(field);
        fields_.append(field);
        // The fields come before the buttons in the tab order, so the first field takes the focus.
        QWidget::setTabOrder(editor, parts_.cancel);
        QWidget::setTabOrder(parts_.cancel, parts_.save);
        return field;
    }
    // Adds a widget that is not a field (a note, a list) under what comes before it; the dialog owns it.
    void addWidget(QWidget* widget) {
        spaceBelowTitle();
        parts_.fields->addWidget(widget);
    }
    const QList<FormField*>& fields() const { return fields_; }
    QPushButton* saveButton() const { return parts_.save; }

private:
    void spaceBelowTitle() {
        if (spaced_) return;
        parts_.fields->addSpacing(2);
        spaced_ = true;
    }

    FormDialogParts parts_;
    std::function<R()> result_;
    QList<FormField*> fields_;
    bool spaced_ = false;
};
