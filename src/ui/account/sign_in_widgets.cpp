/*
 * Builds the shared pieces of the sign-in forms: toasts, painted icons, a text field with a
 * message line, two lists of password conditions, a gradient and a button that can show a spinner.
 * One function paints the icons into pixmaps, which the field, the issue lines and the checklist
 * reuse. In a field, a text change from the line edit first clears the message, then refreshes the
 * counter, and then goes out as the field's own signal. A button's busy state lives on the button
 * itself, as a named child and a property, so no other object has to track it.
 */
#include "ui/account/sign_in_widgets.h"

#include "ui/kit/app_colors.h"
#include "ui/kit/navigator.h"
#include "ui/kit/spinner.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

namespace {

// The name doubles as the busy flag: a button counts as busy while it has a direct child spinner
// with this name.
const char* const kSignInWidgetsBusySpinnerName = "signInBusySpinner";
// The cancel mark of an issue line, and the gap between two listed conditions.
constexpr int kSignInWidgetsMarkSize = 14;
constexpr int kLineSpacing = 4;
// The unmet conditions are listed in this many columns.
constexpr int kColumns = 2;
const char* const kIdleLabelProperty = "signInIdleLabel";

// Lays its items out left to right and wraps them onto the next line when the width runs out.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
        : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {}
    // QLayout leaves its items to the subclass, so they are deleted here. The widgets they wrap
    // belong to the parent widget and are not deleted with them.
    ~FlowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // value() gives null for an index out of range, which is how callers walking a layout learn
    // that they have reached the end.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    // The caller owns the returned item. Null past the end stops loops such as the one in the
    // destructor.
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of arrange(): nothing is moved, and the zero height does no harm because arrange()
    // reads just the position and width of the rectangle.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // Large enough for the widest and the tallest single item plus the margins. The height of the
    // wrapped lines depends on the width and comes from heightForWidth().
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    // Places the items if `apply` is set and returns the total height, margins included. With
    // width 200, side margins of 12 and a gap of 14, items 80, 60 and 50 wide start at x 12 and
    // 106; the third would run from 180 to 230, past the limit of 188, so it wraps to x 12 on the
    // next line.
    int arrange(const QRect& rect, bool apply) const {
        const QMargins m = contentsMargins();
        const QRect area = rect.marginsRemoved(m);
        int x = area.x();
        int y = area.y();
        int lineHeight = 0;
        for (QLayoutItem* item : items_) {
            const QSize hint = item->sizeHint();
            // QRect::right() is one less than the true edge, hence the + 1. A line that is still
            // empty never wraps, so an item wider than the area stays where it is and leaves no
            // blank line above it.
            if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
                x = area.x();
                y += lineHeight + vSpacing_;
                lineHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + hSpacing_;
            lineHeight = std::max(lineHeight, hint.height());
        }
        // y already includes the top margin through `area`, so just the bottom one is added;
        // subtracting rect.y() makes the result independent of where the layout sits.
        return y + lineHeight - rect.y() + m.bottom();
    }

    QList<QLayoutItem*> items_;
    int hSpacing_;
    int vSpacing_;
};

// Refuses typing that would make the text longer than `max`. A longer text that the program sets
// is shown as given and can still be shortened.
class LengthLimit : public QValidator {
public:
    LengthLimit(QLineEdit* edit, int max) : QValidator(edit), current_(edit->text()), max_(max) {
        // The line edit already holds the proposed text while validating; remember the last one.
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { current_ = text; });
    }
    // Compares with the last known text, so an over-long value can shrink but not grow. With a
    // limit of 6 and 9 characters set by the program, deleting one gives 8 and passes, while
    // adding one gives 10 and is refused. The input is not cut to fit, so a paste that is too long
    // is refused whole.
    State validate(QString& input, int&) const override {
        return input.size() > max_ && input.size() > current_.size() ? Invalid : Acceptable;
    }
    // The program is about to set `text`: it is accepted whatever its length.
    void allow(const QString& text) { current_ = text; }

private:
    QString current_;
    int max_;
};

// The line under a field for its message: one line high whether or not it shows a message, so
// that a message appearing or going never moves what is below it.
class MessageLine : public QLabel {
public:
    MessageLine() {
        setTextFormat(Qt::PlainText);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without this, hide() would take the line out of the layout and the content below would
        // move up.
        policy.setRetainSizeWhenHidden(true);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return {QLabel::sizeHint().width(), lineHeight()}; }
    // A minimum width of 0 keeps a long message from forcing the form wider.
    QSize minimumSizeHint() const override { return {0, lineHeight()}; }

private:
    int lineHeight() const {
        // Style sheet fonts apply when a widget is polished; measuring earlier could give the
        // height of the default font.
        ensurePolished();
        const QMargins m = contentsMargins();
        return fontMetrics().height() + m.top() + m.bottom();
    }
};

// Coordinates are fractions of the side `s`, so one drawing serves any size. The stroke is s / 11
// but at least 1.4: about 1.64 at size 18, while size 14 would give 1.27 and is raised to 1.4.
void signInWidgetsDrawIcon(QPainter& p, SignInIcon kind, const QColor& color, qreal s) {
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = std::max(1.4, s / 11.0);
    QPen pen(color, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (kind) {
        case SignInIcon::eyeOpen:
        case SignInIcon::eyeClosed: {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            QPainterPath eye;
            eye.moveTo(s * 0.08, s * 0.5);
            eye.quadTo(s * 0.5, s * 0.08, s * 0.92, s * 0.5);
            eye.quadTo(s * 0.5, s * 0.92, s * 0.08, s * 0.5);
            p.drawPath(eye);
            p.setBrush(color);
            p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.13, s * 0.13);
            // The wider white stroke goes first and leaves a gap on both sides of the coloured
            // slash. It is paint, not transparency, so it blends in on a white background.
            if (kind == SignInIcon::eyeClosed) {
                p.setPen(QPen(Qt::white, w * 2.2, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(s * 0.2, s * 0.84), QPointF(s * 0.8, s * 0.16));
                p.setPen(pen);
                p.drawLine(QPointF(s * 0.18, s * 0.86), QPointF(s * 0.82, s * 0.14));
            }
            break;
        }
        case SignInIcon::cancel:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
            p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(s * 0.34, s * 0.34), QPointF(s * 0.66, s * 0.66));
            p.drawLine(QPointF(s * 0.66, s * 0.34), QPointF(s * 0.34, s * 0.66));
            break;
        case SignInIcon::checkFilled:
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88));
            p.setPen(QPen(Qt::white, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF{QPointF(s * 0.3, s * 0.52), QPointF(s * 0.44, s * 0.66),
                                     QPointF(s * 0.71, s * 0.37)});
            break;
        case SignInIcon::circleEmpty:
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
            break;
    }
}

}  // namespace

void showSignInToast(QWidget* page, const QString& text, const AppToastOptions& options) {
    if (!Navigator::isShown(page)) return;
    showAppToast(page, text, options);
}

void showSignInError(QWidget* page, const QString& text) {
    showSignInToast(
        page, text,
        {.backgroundColor = SignInColors::kError, .centered = true, .duration = SignInTimings::messageLife});
}

void showSignInSuccess(QWidget* page, const QString& text) {
    showSignInToast(page, text,
                    {.backgroundColor = SignInColors::kSuccess,
                     .centered = true,
                     .duration = SignInTimings::messageLife});
}

QIcon signInIcon(SignInIcon kind, const QColor& color, int size) {
    QIcon icon;
    // Two pixmaps per icon keep it sharp on high-density screens. For size 18 they are 18 and 36
    // pixels wide; the device pixel ratio lets the painter work in logical units, so both are
    // drawn with 18.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        signInWidgetsDrawIcon(painter, kind, color, size);
        // Painting ends before the icon takes its copy, as a pixmap should not be shared while a
        // painter is active on it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The edit and the message line start without a parent; the layouts hand them to this widget,
// which then owns them.
SignInField::SignInField(const SignInFieldOptions& options, QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit()), error_(new MessageLine()), maxLength_(options.maxLength) {
    setObjectName(QStringLiteral("signInField"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!options.label.isEmpty()) {
        auto* caption = new QLabel(options.label);
        caption->setObjectName(QStringLiteral("signInFieldLabel"));
        caption->setTextFormat(Qt::PlainText);
        caption->setBuddy(edit_);
        layout->addWidget(caption);
    }

    edit_->setObjectName(QStringLiteral("signInEdit"));
    edit_->setPlaceholderText(options.hint);
    edit_->setInputMethodHints(options.inputHints);
    edit_->setMinimumHeight(42);
    // A validator is used because QLineEdit's own maximum length would cut a longer text set by
    // the program. Without a limit, limit_ stays null.
    if (options.maxLength > 0) {
        limit_ = new LengthLimit(edit_, options.maxLength);
        edit_->setValidator(limit_);
    }
    if (options.secret) {
        edit_->setEchoMode(QLineEdit::Password);
        eye_ = edit_->addAction(signInIcon(SignInIcon::eyeClosed, AppColors::kHintGrey),
                                QLineEdit::TrailingPosition);
        eye_->setObjectName(QStringLiteral("eyeAction"));
        eye_->setToolTip(QStringLiteral("显示密码"));
        connect(eye_, &QAction::triggered, this, [this] { setMasked(!isMasked()); });
    }
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(edit_, 1);
    if (options.trailing) row->addWidget(options.trailing);
    layout->addLayout(row);

    auto* below = new QHBoxLayout();
    below->setContentsMargins(4, 0, 4, 0);
    error_->setObjectName(QStringLiteral("signInFieldError"));
    // An explicit hide() keeps the line hidden when the field itself is shown.
    error_->hide();
    below->addWidget(error_, 1);
    // Without a limit there is no maximum to show, so the counter needs both options.
    if (options.showCounter && options.maxLength > 0) {
        counter_ = new QLabel();
        counter_->setObjectName(QStringLiteral("signInFieldCounter"));
        below->addStretch(0);
        below->addWidget(counter_, 0, Qt::AlignRight | Qt::AlignTop);
    }
    layout->addLayout(below);
    updateCounter();
    // The field's signal goes out last, so a listener that calls setError() in response keeps its
    // message.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A message is about the value it was given for: a new value, typed or set, drops it.
        setError(std::nullopt);
        updateCounter();
        emit textChanged(text);
    });
}

QString SignInField::text() const {
    return edit_->text();
}

void SignInField::setText(const QString& text) {
    // Must come before the edit changes, because the validator runs inside edit_->setText() and
    // compares with the text remembered here. The cast holds because limit_ is assigned nothing
    // but a LengthLimit.
    if (limit_) static_cast<LengthLimit*>(limit_)->allow(text);
    edit_->setText(text);
    // QLineEdit does not signal a change when the text is the same as before, so the message is
    // cleared here as well.
    setError(std::nullopt);
}

// Pass nullopt for a valid value, not an empty string, which would return false. The label is
// emptied as well as hidden because error() reads its text, and focusFirstError() goes by that.
bool SignInField::setError(const std::optional<QString>& message) {
    error_->setText(message.value_or(QString()));
    error_->setVisible(message.has_value());
    return !message.has_value();
}

QString SignInField::error() const {
    return error_->text();
}

bool SignInField::isMasked() const {
    return edit_->echoMode() == QLineEdit::Password;
}

void SignInField::setMasked(bool masked) {
    edit_->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    if (eye_) {
        // The icon shows the present state and the tooltip names what a click will do: a closed
        // eye with "显示密码" while masked.
        eye_->setIcon(signInIcon(masked ? SignInIcon::eyeClosed : SignInIcon::eyeOpen, AppColors::kHintGrey));
        eye_->setToolTip(masked ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
    }
}

// Length is counted in UTF-16 units, the same measure the limit uses, so an emoji outside the
// basic plane counts as two in both.
void SignInField::updateCounter() {
    if (counter_) counter_->setText(QStringLiteral("%1/%2").arg(edit_->text().size()).arg(maxLength_));
}

bool focusFirstError(std::initializer_list<SignInField*> fields) {
    // Null entries and fields that are not visible are passed over, since a hidden field cannot
    // usefully take the focus.
    for (SignInField* field : fields)
        if (field && field->isVisible() && !field->error().isEmpty()) {
            field->edit()->setFocus(Qt::OtherFocusReason);
            return true;
        }
    return false;
}

// The focus moves before the control is disabled, because Qt moves it on by itself once a focused
// widget is disabled. If `next` is null, disabled or not visible, that default applies.
void setEnabledKeepingFocus(QWidget* control, bool enabled, QWidget* next) {
    if (!enabled && control->hasFocus() && next && next->isEnabled() && next->isVisible())
        next->setFocus(Qt::OtherFocusReason);
    control->setEnabled(enabled);
}

QWidget* signInIssueLine(const QString& text, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("signInIssueLine"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(6);
    auto* mark = new QLabel();
    mark->setPixmap(signInIcon(SignInIcon::cancel, SignInColors::kError, kSignInWidgetsMarkSize)
                        .pixmap(kSignInWidgetsMarkSize, kSignInWidgetsMarkSize));
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("signInIssueText"));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(mark);
    layout->addWidget(label, 1);
    return line;
}

UnmetPasswordConditions::UnmetPasswordConditions(QWidget* parent)
    : QWidget(parent), lines_(new QGridLayout(this)) {
    setObjectName(QStringLiteral("unmetPasswordConditions"));
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setHorizontalSpacing(12);
    lines_->setVerticalSpacing(kLineSpacing);
    for (int c = 0; c < kColumns; ++c) lines_->setColumnStretch(c, 1);
    // Hidden, it takes no room: a form whose password holds every condition has no blank band.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

QSize UnmetPasswordConditions::minimumSizeHint() const {
    // As tall as the lines listed; the two columns may share any width.
    return {0, sizeHint().height()};
}

// Rebuilds the list from the unmet conditions. An empty password lists nothing, although it would
// fail conditions, so an untouched form shows no red lines.
void UnmetPasswordConditions::setPassword(const QString& password) {
    QStringList labels;
    if (!password.isEmpty())
        for (const PasswordCondition& condition : PasswordChecklist::of(password).unmet())
            labels.append(condition.label);
    // Typing often leaves the same conditions unmet; returning here avoids rebuilding the lines at
    // each keystroke.
    if (labels == labels_) return;
    labels_ = labels;
    // takeAt() releases the layout item but not its widget, so both are deleted, the widget first
    // because it is reached through the item.
    while (QLayoutItem* item = lines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Fills row by row: with two columns, indexes 0 to 4 land at row and column (0,0), (0,1),
    // (1,0), (1,1) and (2,0).
    for (int i = 0; i < labels_.size(); ++i)
        lines_->addWidget(signInIssueLine(labels_[i]), i / kColumns, i % kColumns,
                          Qt::AlignLeft | Qt::AlignTop);
    setVisible(!labels_.isEmpty());
    // The minimum height follows the number of lines, so the surrounding layout has to ask for it
    // again.
    updateGeometry();
}

QStringList UnmetPasswordConditions::labels() const {
    return labels_;
}

// Creates one mark and one label per condition; later updates change their look and never rebuild
// them. marks_ and labels_ run parallel to the order of conditions().
PasswordChecklistView::PasswordChecklistView(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("passwordChecklist"));
    setAttribute(Qt::WA_StyledBackground);
    auto* flow = new FlowLayout(this, 14, 8);
    flow->setContentsMargins(12, 10, 12, 10);
    for (const PasswordCondition& condition : checklist_.conditions()) {
        auto* item = new QWidget();
        auto* row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* mark = new QLabel();
        auto* label = new QLabel(condition.label);
        label->setObjectName(QStringLiteral("checklistText"));
        row->addWidget(mark);
        row->addWidget(label);
        marks_.append(mark);
        labels_.append(label);
        flow->addWidget(item);
    }
    setChecklist(checklist_);
}

// The checklist must not have more conditions than the one used in the constructor, and they must
// come in the same order, because the index picks the mark and label and the label texts are not
// updated.
void PasswordChecklistView::setChecklist(const PasswordChecklist& checklist) {
    checklist_ = checklist;
    const QList<PasswordCondition> conditions = checklist.conditions();
    for (int i = 0; i < conditions.size(); ++i) {
        const bool met = conditions[i].met;
        marks_[i]->setPixmap(signInIcon(met ? SignInIcon::checkFilled : SignInIcon::circleEmpty,
                                        met ? SignInColors::kSuccess : AppColors::kDisabledGrey, 16)
                                 .pixmap(16, 16));
        labels_[i]->setProperty("met", met);
        // Style sheet rules that depend on a property are not evaluated again when it changes;
        // unpolishing and polishing applies the rule for the new "met" value.
        labels_[i]->style()->unpolish(labels_[i]);
        labels_[i]->style()->polish(labels_[i]);
    }
}

SignInBackdrop::SignInBackdrop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signInBackdrop"));
}

void SignInBackdrop::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Runs corner to corner and is built from the current rectangle at each paint, so it follows a
    // resize.
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0.0, AppColors::kSignInGradientTop);
    gradient.setColorAt(1.0, AppColors::kSignInGradientBottom);
    painter.fillRect(rect(), gradient);
}

QPushButton* makeCodeButton(QWidget* parent) {
    auto* button = new QPushButton(SignInRules::codeButtonText(0), parent);
    button->setObjectName(QStringLiteral("codeButton"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Safe to call repeatedly with the same value, because the presence of the spinner decides whether
// the label is swapped. A null button is ignored.
void setSignInButtonBusy(QPushButton* button, bool busy) {
    if (!button) return;
    auto* spinner = button->findChild<Spinner*>(QString::fromLatin1(kSignInWidgetsBusySpinnerName),
                                                Qt::FindDirectChildrenOnly);
    if (!busy) {
        if (spinner) {
            // Deleted at once and not later, so isSignInButtonBusy() is false as soon as this
            // returns. The saved label then replaces whatever text the button has.
            delete spinner;
            button->setText(button->property(kIdleLabelProperty).toString());
        }
        button->setEnabled(true);
        return;
    }
    button->setEnabled(false);
    // A second busy call stops here; going on would save the now empty text as the idle label and
    // lose the real one.
    if (spinner) return;
    button->setProperty(kIdleLabelProperty, button->text());
    button->setText(QString());
    const bool primary = button->property("primary").toBool();
    spinner = new Spinner(button, primary ? Spinner::Tone::white : Spinner::Tone::accent, 20);
    spinner->setObjectName(QString::fromLatin1(kSignInWidgetsBusySpinnerName));
    // A layout keeps it centred when the button is resized.
    auto* layout = button->layout() ? button->layout() : new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spinner);
    layout->setAlignment(spinner, Qt::AlignCenter);
    // A child created after its parent is on screen stays hidden until it is shown.
    spinner->show();
}

bool isSignInButtonBusy(const QPushButton* button) {
    return button && button->findChild<Spinner*>(QString::fromLatin1(kSignInWidgetsBusySpinnerName),
                                                 Qt::FindDirectChildrenOnly);
}
