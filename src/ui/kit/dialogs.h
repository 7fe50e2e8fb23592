#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <memory>
#include <optional>

class DialogScrim;

struct DialogOptions {
    // A click on the dimmed area outside the dialog closes it (rejected).
    bool dismissOnOutsideClick = false;
    // Esc closes it (rejected); false for a dialog that cannot be dismissed.
    bool escapeDismisses = true;
};

// A modal dialog drawn inside the window of its parent: a dimmed layer over the whole window with
// the dialog on it, centred, as a bottom sheet along the window's bottom edge with rounded top
// corners, or covering the whole window (a full-screen page that paints itself). Subclasses lay
// out their content on `this` and close with accept(), reject() or done(code). Open it with
// openDialog().
class AppDialog : public QDialog {
    Q_OBJECT
public:
    enum class Placement { centered, bottomSheet, fullScreen };

    // `parent` is the widget the dialog belongs to (usually the page); when it goes away the
    // dialog closes as rejected.
    explicit AppDialog(QWidget* parent, Placement placement = Placement::centered,
                       const DialogOptions& options = {});
    ~AppDialog() override;

    Placement placement() const { return placement_; }
    const DialogOptions& options() const { return options_; }
    void setOptions(const DialogOptions& options) { options_ = options; }
    // Width of a centred dialog when the window allows it.
    void setPreferredWidth(int width) { preferredWidth_ = width; }
    // The radius of a centred dialog's corners (12 unless set).
    void setCornerRadius(int radius) { cornerRadius_ = radius; }

    // Puts the dialog on its window and shows it; openDialog() does this.
    void present();
    // True once it has finished (or its parent went away); it is then on its way out.
    bool isClosed() const { return closed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class DialogScrim;
    void place();
    void outsideClicked();
    void finishClosing();

    Placement placement_;
    DialogOptions options_;
    int preferredWidth_ = 320;
    int cornerRadius_ = 12;
    bool closed_ = false;
    QPointer<QWidget> owner_;
    QPointer<DialogScrim> scrim_;
    QPointer<QWidget> focusBefore_;
};

// The scrolling body of a dialog whose content may not fit a small window: it asks for the whole
// height of its content, so the dialog is as tall as the content where the window allows, and
// scrolls it vertically once the dialog has been cut to the window.
class DialogScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // Takes ownership of `content`.
    explicit DialogScrollArea(QWidget* content, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    // A change inside the content (a part shown or hidden) resizes the dialog.
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows `dialog` and resolves with its result code once it is closed: QDialog::Accepted,
// QDialog::Rejected or the code given to done(). It resolves Rejected when the dialog's parent or
// window goes away first. Takes ownership: the dialog is deleted after it closes.
QCoro::Task<int> openDialog(AppDialog* dialog);

// A dialog that closes with a value of its own.
template <class R>
class ValueDialog : public AppDialog {
public:
    using AppDialog::AppDialog;
    void finishWith(R value) {
        value_ = std::move(value);
        accept();
    }
    const std::optional<R>& value() const { return value_; }

private:
    std::optional<R> value_;
};

// Shows `dialog` and resolves with the value it finished with; nothing when it was dismissed or
// its parent went away.
template <class R>
QCoro::Task<std::optional<R>> openValueDialog(ValueDialog<R>* dialog) {
    auto value = std::make_shared<std::optional<R>>();
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, value](int) { *value = dialog->value(); });
    const int code = co_await openDialog(dialog);
    if (code != QDialog::Accepted) co_return std::nullopt;
    co_return *value;
}

struct ConfirmDialogOptions {
    QString title;
    QString message;
    QString confirmText = QStringLiteral("确定");
    // No cancel button when empty.
    QString cancelText = QStringLiteral("取消");
    // The confirm button in red, for deleting and other steps that cannot be undone.
    bool destructive = false;
    DialogOptions dismiss{.dismissOnOutsideClick = true, .escapeDismisses = true};
    // The confirm button's object name ("dialogConfirm" when empty).
    QString confirmKey;
};

// A question with a confirm and a cancel button: true only when confirmed.
QCoro::Task<bool> showConfirmDialog(QWidget* parent, ConfirmDialogOptions options);

// A bottom sheet with an optional title, one row per action and a cancel row: the index of the
// chosen action, nothing when cancelled or dismissed.
QCoro::Task<std::optional<int>> showActionSheet(QWidget* parent, QString title, QStringList actions,
                                                DialogOptions options = {.dismissOnOutsideClick = true,
                                                                         .escapeDismisses = true});
