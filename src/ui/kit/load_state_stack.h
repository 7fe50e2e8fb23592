#pragma once

#include <QStackedWidget>
#include <QString>

class QLabel;
class QPushButton;

// What a LoadStateStack shows besides the content, and the object names tests and the style sheet
// find its parts by.
struct LoadStateOptions {
    // Inside a card: the states sit at the top, left-aligned, with small margins; otherwise
    // centred a third of the way down a whole body.
    bool compact = false;
    // The spinner's diameter while loading.
    int spinnerSize = 32;
    // A Material icon above the failure text; none when empty.
    QString failedIcon;
    // The retry button's text; no button when empty.
    QString retryText = QStringLiteral("重试");
    // A Material icon above the empty text; none when empty.
    QString emptyIcon;
    // The empty text shown by showEmpty() without a text of its own.
    QString emptyText;
    // A second, smaller line under the empty text (what to do); none when empty.
    QString emptyHint;
    // The icons' size in pixels.
    int iconSize = 44;
    QString failedKey;     // the failure text's object name
    QString retryKey;      // the retry button's object name
    QString emptyKey;      // the empty text's object name
    QString emptyHintKey;  // the empty hint's object name
};

// The body of a screen that loads: a spinner while loading, the failure text with a retry button,
// the empty text with an icon, or the content. One of the four shows at a time; the page decides
// which (showFor() for the usual order). The retry button only emits retryRequested(); the page
// loads again.
class LoadStateStack : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { loading, failed, empty, content };

    // Takes ownership of `content`.
    LoadStateStack(QWidget* content, LoadStateOptions options, QWidget* parent = nullptr);

    void showLoading();
    void showFailed(const QString& text);
    // The options' empty text when `text` is empty.
    void showEmpty(const QString& text = QString());
    void showContent();
    // Loading while `loading`; else failed when `error` is not empty; else content when
    // `hasContent`; else empty (with `emptyText`, or the options' one).
    void showFor(bool loading, const QString& error, bool hasContent, const QString& emptyText = QString());

    State state() const { return state_; }
    QWidget* content() const { return content_; }
    QLabel* failedLabel() const { return failedLabel_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    // Null when the options give no retry text.
    QPushButton* retryButton() const { return retryButton_; }

signals:
    void retryRequested();

private:
    void setState(State state);

    LoadStateOptions options_;
    State state_ = State::loading;
    QWidget* content_;
    QLabel* failedLabel_;
    QLabel* emptyLabel_;
    QPushButton* retryButton_ = nullptr;
};

// The page `stack` shows in `state`, for what must reach the state's own widget: a name tests find
// it by, a pull to refresh on an empty view.
QWidget* loadStatePage(const LoadStateStack& stack, LoadStateStack::State state);
// A button under the empty text (and its hint), for what the user can do about an empty result
// (e.g. "刷新"); the page connects it.
QPushButton* addEmptyAction(LoadStateStack& stack, const QString& text, const QString& objectName);
// A line under the loading spinner (e.g. "正在加载数据…").
QLabel* addLoadingText(LoadStateStack& stack, const QString& text, const QString& objectName);
