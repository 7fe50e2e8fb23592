/*
 * Builds four pages in one stacked widget and switches between them by casting State to the page
 * index, so the add order and the enum must stay in step. The constructor fills each page as a
 * column framed by stateColumn() and endColumn(). The show functions set a page's text first and
 * then go through setState(), which moves the recorded state and the visible page together. The
 * free functions at the end add widgets to pages already built, finding the place from the
 * layout's items and the style from the empty label's alignment.
 */
#include "ui/kit/load_state_stack.h"

#include "ui/kit/material_icons.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A label without a parent; it gets its owner when a page's layout takes it in. Plain text keeps
// markup in an error message from being rendered. A compact label keeps QLabel's default left
// alignment, which centredStates() relies on.
QLabel* stateText(const QString& objectName, bool compact) {
    auto* label = new QLabel();
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!compact) label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* stateIcon(const QString& name, int size) {
    auto* label = new QLabel();
    label->setPixmap(material_icons::icon(name, AppColors::kMutedText).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

// A column centred a third of the way down (ended by endColumn), or, compact, at the top.
QVBoxLayout* stateColumn(QWidget* box, bool compact) {
    auto* layout = new QVBoxLayout(box);
    if (compact) {
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(8);
    } else {
        // This stretch of 1 and the 2 from endColumn() share the spare height: with 300 px to
        // spare, 100 go above the widgets and 200 below.
        layout->setSpacing(12);
        layout->addStretch(1);
    }
    return layout;
}

void endColumn(QVBoxLayout* layout, bool compact) {
    if (!compact) layout->addStretch(2);
}

}  // namespace

// The labels read options_ and not the parameter, which has been moved from by then. This depends
// on options_ being declared before them in the class.
LoadStateStack::LoadStateStack(QWidget* content, LoadStateOptions options, QWidget* parent)
    : QStackedWidget(parent),
      options_(std::move(options)),
      content_(content),
      failedLabel_(stateText(options_.failedKey, options_.compact)),
      emptyLabel_(stateText(options_.emptyKey, options_.compact)) {
    const bool compact = options_.compact;
    const Qt::Alignment along = compact ? Qt::AlignLeft : Qt::AlignHCenter;
    auto* loading = new QWidget();
    QVBoxLayout* loadingLayout = stateColumn(loading, compact);
    // Replaces the 4 px top and bottom margins that stateColumn() set for compact.
    if (compact) loadingLayout->setContentsMargins(0, 12, 0, 12);
    loadingLayout->addWidget(new Spinner(loading, Spinner::Tone::accent, options_.spinnerSize), 0,
                             Qt::AlignHCenter);
    endColumn(loadingLayout, compact);

    auto* failed = new QWidget();
    QVBoxLayout* failedLayout = stateColumn(failed, compact);
    if (!options_.failedIcon.isEmpty())
        failedLayout->addWidget(stateIcon(options_.failedIcon, options_.iconSize), 0, Qt::AlignHCenter);
    failedLayout->addWidget(failedLabel_);
    if (!options_.retryText.isEmpty()) {
        retryButton_ = new QPushButton(options_.retryText);
        retryButton_->setObjectName(options_.retryKey);
        retryButton_->setCursor(Qt::PointingHandCursor);
        // Signal to signal: a click leaves the failure page showing until the owner calls one of
        // the show functions.
        connect(retryButton_, &QPushButton::clicked, this, &LoadStateStack::retryRequested);
        failedLayout->addWidget(retryButton_, 0, along);
    }
    endColumn(failedLayout, compact);

    auto* empty = new QWidget();
    QVBoxLayout* emptyLayout = stateColumn(empty, compact);
    if (compact) emptyLayout->setContentsMargins(0, 0, 0, 0);
    if (!options_.emptyIcon.isEmpty())
        emptyLayout->addWidget(stateIcon(options_.emptyIcon, options_.iconSize), 0, Qt::AlignHCenter);
    emptyLayout->addWidget(emptyLabel_);
    if (!options_.emptyHint.isEmpty()) {
        QLabel* hint = stateText(options_.emptyHintKey, compact);
        hint->setText(options_.emptyHint);
        emptyLayout->addWidget(hint);
    }
    endColumn(emptyLayout, compact);

    // The order of State.
    addWidget(loading);
    addWidget(failed);
    addWidget(empty);
    addWidget(content_);
    setState(State::loading);
}

// The cast gives loading 0, failed 1, empty 2 and content 3, so a new state needs its page added
// at the same position.
void LoadStateStack::setState(State state) {
    state_ = state;
    setCurrentIndex(int(state));
}

void LoadStateStack::showLoading() {
    setState(State::loading);
}

void LoadStateStack::showFailed(const QString& text) {
    failedLabel_->setText(text);
    setState(State::failed);
}

void LoadStateStack::showEmpty(const QString& text) {
    // Set anew on every call, so a text from an earlier call does not linger when this one passes
    // none.
    emptyLabel_->setText(text.isEmpty() ? options_.emptyText : text);
    setState(State::empty);
}

void LoadStateStack::showContent() {
    setState(State::content);
}

// The order decides when several hold: with loading false, an error and content present, the
// failure page hides the content.
void LoadStateStack::showFor(bool loading, const QString& error, bool hasContent, const QString& emptyText) {
    if (loading)
        showLoading();
    else if (!error.isEmpty())
        showFailed(error);
    else if (hasContent)
        showContent();
    else
        showEmpty(emptyText);
}

QWidget* loadStatePage(const LoadStateStack& stack, LoadStateStack::State state) {
    // The pages were added in the order of State.
    return stack.widget(int(state));
}

namespace {

// The state texts are centred unless the stack is compact.
bool centredStates(const LoadStateStack& stack) {
    // AlignCenter includes the AlignHCenter flag while the default alignment of a compact label
    // does not. Realigning the empty label later would change this answer.
    return stack.emptyLabel()->alignment().testFlag(Qt::AlignHCenter);
}

// Puts `widget` after the last widget of the column `state` shows, before the stretch that ends a
// centred one.
void addUnderState(LoadStateStack& stack, LoadStateStack::State state, QWidget* widget, Qt::Alignment along) {
    // The cast holds for the three pages built by stateColumn(); the content page may have another
    // layout or none.
    auto* column = static_cast<QVBoxLayout*>(loadStatePage(stack, state)->layout());
    // Stretches are items without a widget. A centred page of stretch, icon, text, stretch has 4
    // items: the search starts at 3, stops at the text at 2 and inserts at 3. Without any widget
    // it ends at -1 and inserts at 0. A second call therefore lands below the first one's widget.
    int after = column->count() - 1;
    while (after >= 0 && !column->itemAt(after)->widget()) --after;
    column->insertWidget(after + 1, widget, 0, along);
}

}  // namespace

QPushButton* addEmptyAction(LoadStateStack& stack, const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    addUnderState(stack, LoadStateStack::State::empty, button,
                  centredStates(stack) ? Qt::AlignHCenter : Qt::AlignLeft);
    return button;
}

QLabel* addLoadingText(LoadStateStack& stack, const QString& text, const QString& objectName) {
    QLabel* label = stateText(objectName, !centredStates(stack));
    label->setText(text);
    // No alignment, so the label fills the column's width and can wrap; its own alignment places
    // the text.
    addUnderState(stack, LoadStateStack::State::loading, label, {});
    return label;
}
