#pragma once

#include "core/account/legal_documents.h"

#include <QWidget>
#include <functional>

class AppBar;
class QLabel;
class QScrollArea;
class ScrollColumn;
class Ticker;

// A legal document as a full page, shared by the service agreement and the privacy policy.
//
// In reading mode the document counts as read once the reader has both stayed 15 seconds
// (counted by SignInTimings::tick) and scrolled to within 8 px of its end; `onCompleted` is then
// called once, and `completedOnce` (the document's process-wide flag) is set. A document already
// read in this process, and plain mode, count as read at once: with a callback it is called once
// after the first frame. The end test runs only once the document has been laid out and drawn,
// so a view without its real height never counts as scrolled to the end.
class LegalDocumentPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStaySeconds = 15;
    static constexpr double kBottomMargin = 8.0;

    LegalDocumentPage(const LegalDocument& document, std::function<void()> onCompleted, bool requireReading,
                      bool& completedOnce, QWidget* parent = nullptr);
    ~LegalDocumentPage() override;

    bool requireReading() const { return requireReading_; }
    int remainingSeconds() const { return remainingSeconds_; }
    bool reachedBottom() const { return reachedBottom_; }
    bool stayCompleted() const { return stayCompleted_; }
    // The status text at the right of the app bar; empty in plain mode.
    QString statusText() const;
    QScrollArea* scrollArea() const;
    // The first frame has been drawn and its checks have run.
    bool firstFrameDone() const { return positionAttached_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildDocument(const LegalDocument& document);
    void checkCompletedState();
    void startStayTimer();
    void stopStayTimer();
    void stayTick();
    void handleScroll();
    void maybeNotify();
    void firstFrame();
    void buildAppBarStatus();

    std::function<void()> onCompleted_;
    bool requireReading_;
    bool& completedOnce_;

    AppBar* appBar_;
    ScrollColumn* scrollController_;
    QWidget* status_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QLabel* statusText_ = nullptr;
    Ticker* stayTimer_ = nullptr;
    // The view has been laid out and drawn: its scroll range is the real one.
    bool positionAttached_ = false;
    // Plain mode, or a document already read in this process.
    bool readAtOnce_ = false;
    bool firstFrameSeen_ = false;
    bool atBottom_ = false;
    bool reachedBottom_ = false;
    int remainingSeconds_ = kStaySeconds;
    bool stayCompleted_ = false;
    bool notified_ = false;
};
