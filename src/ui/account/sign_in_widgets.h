#pragma once

#include "core/account/sign_in_rules.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/ui_kit.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <initializer_list>
#include <optional>

class QAction;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QValidator;
class QVBoxLayout;

// The look shared by the sign-in and account pages: message colours, the toasts, the form field
// with its message line, the password lists and the gradient behind the login and registration
// forms.

namespace SignInColors {
inline const QColor& kError = AppColors::kError;
inline const QColor& kSuccess = AppColors::kSuccess;
inline const QColor kWarning = AppColors::kSignInWarning;
}  // namespace SignInColors

// A toast on the window of `page`, replacing the one shown; nothing when `page` is no longer on
// its navigator.
void showSignInToast(QWidget* page, const QString& text, const AppToastOptions& options);
// The error toast of the sign-in pages: centred, red, SignInTimings::messageLife long.
void showSignInError(QWidget* page, const QString& text);
// The same in green.
void showSignInSuccess(QWidget* page, const QString& text);

enum class SignInIcon { eyeOpen, eyeClosed, cancel, checkFilled, circleEmpty };
// A small drawn icon (no theme needed) in `color`, `size` logical pixels square.
QIcon signInIcon(SignInIcon kind, const QColor& color, int size = 18);

struct SignInFieldOptions {
    QString label;             // a caption above the field; none when empty
    QString hint;              // the placeholder
    int maxLength = 0;         // 0: unlimited; typing beyond it is refused
    bool showCounter = false;  // "n/max" at the right under the field
    bool secret = false;       // masked, with an eye at the end that flips the masking
    Qt::InputMethodHints inputHints = Qt::ImhNone;
    QWidget* trailing = nullptr;  // beside the field, e.g. the code button
};

// One text field of a sign-in form with the line under it for its validator's message. The line
// keeps its height while empty, so a message never moves what lies below the field; any change of
// the value, typed or set, clears the message (forms validate again only when asked).
class SignInField : public QWidget {
    Q_OBJECT
public:
    explicit SignInField(const SignInFieldOptions& options, QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QString text() const;
    // Sets the text as given, also when it is longer than the limit (go through here rather than
    // edit()->setText, which would leave an over-long text counted as typed), and clears the message.
    void setText(const QString& text);
    // Shows `message` under the field until the value changes, or clears the line when there is
    // none. Returns true when there was none (the value passed).
    bool setError(const std::optional<QString>& message);
    QString error() const;

    bool isMasked() const;
    void setMasked(bool masked);
    // The eye at the end of a secret field; null otherwise.
    QAction* eyeAction() const { return eye_; }

signals:
    void textChanged(const QString& text);

private:
    void updateCounter();

    QLineEdit* edit_;
    QLabel* error_;
    QLabel* counter_ = nullptr;
    QAction* eye_ = nullptr;
    QValidator* limit_ = nullptr;
    int maxLength_;
};

// Gives keyboard focus to the first of `fields` that shows a message, after a refused submit.
// False when none does.
bool focusFirstError(std::initializer_list<SignInField*> fields);

// Enables or disables `control`; a control about to be disabled while it has the focus first hands
// it to `next`, so the focus does not wander to whatever follows in the tab order.
void setEnabledKeepingFocus(QWidget* control, bool enabled, QWidget* next);

// A red line with a cancel mark and a text: an unmet password condition, or "密码不一致".
QWidget* signInIssueLine(const QString& text, QWidget* parent = nullptr);

// The registration and change-password list: only the unmet conditions of the password, each as
// a red line, in order across two columns; hidden, taking no room, when all are met or the
// password is empty. It is as tall as the lines it lists.
class UnmetPasswordConditions : public QWidget {
    Q_OBJECT
public:
    explicit UnmetPasswordConditions(QWidget* parent = nullptr);
    void setPassword(const QString& password);
    // The labels now listed, in order.
    QStringList labels() const;

    QSize minimumSizeHint() const override;

private:
    QGridLayout* lines_;
    QStringList labels_;
};

// The forgotten-password checklist: all five conditions in a light box, flowing left to right,
// a filled check for a met one and an empty circle for an unmet one.
class PasswordChecklistView : public QFrame {
    Q_OBJECT
public:
    explicit PasswordChecklistView(QWidget* parent = nullptr);
    void setChecklist(const PasswordChecklist& checklist);
    PasswordChecklist checklist() const { return checklist_; }

private:
    QList<QLabel*> marks_;
    QList<QLabel*> labels_;
    PasswordChecklist checklist_;
};

// The soft green-to-blue gradient behind the login and registration pages.
class SignInBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit SignInBackdrop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The "获取验证码" button that sits beside a code field (object name "codeButton").
QPushButton* makeCodeButton(QWidget* parent = nullptr);

// The main button of a sign-in form while its request runs: disabled, a small spinner in place of
// its label. `busy` false puts the label back and enables it; the caller then applies its own
// conditions.
void setSignInButtonBusy(QPushButton* button, bool busy);
bool isSignInButtonBusy(const QPushButton* button);
