#pragma once

#include "ui/kit/chat_list_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class CsChatDelegate;
class CsChatModel;
class CsConversation;
class CsLocalImageCache;
class ListSwipeToDelete;
class LoadStateStack;
class LoginManager;
class MediaPlayer;
class MessageImageCache;
class QHBoxLayout;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class VideoThumbnailCache;
class VoiceRecorderHelper;
class CsVoiceWave;
struct CsChatMessage;

// The recording row's wave: 26 bars whose heights follow the recorder's level and a phase that
// moves with each level report.
class CsVoiceWave : public QWidget {
    Q_OBJECT
public:
    explicit CsVoiceWave(QWidget* parent = nullptr);
    void setLevel(double level, double phase);
    // The height of bar `i` (0..25) for a level and phase: clamp((level × 22 + 4) ×
    // (sin(phase + i × 0.85) × 0.5 + 0.5) + 2, 4, 28).
    static double barHeight(int i, double level, double phase);
    QSize sizeHint() const override { return {156, 28}; }
    QSize minimumSizeHint() const override { return {40, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level_ = 0;
    double phase_ = 0;
};

// "人工客服": the chat with human customer service. The conversation and its service work are
// CsConversation's; the page draws it as bubbles, sends what the user writes or picks, plays voice
// messages, previews pictures, plays videos, and offers the message menu, multi-select and
// clearing. It starts its work the first time it is shown.
class CustomerServiceChatPage : public QWidget {
    Q_OBJECT
public:
    // Where a picked picture is scaled into and a recording may lie (the temporary folder).
    CustomerServiceChatPage(QString phone, int refreshTick, LoginManager& loginManager,
                            QWidget* parent = nullptr);
    ~CustomerServiceChatPage() override;

    CsConversation& conversation() const { return *conversation_; }

    // Sharing: the whole conversation, the selected messages (ascending; the selection stays) or
    // one message, as text or as the chat share card of the newest messages that fit.
    QCoro::Task<> shareConversation();
    QCoro::Task<> shareSelected();
    QCoro::Task<> shareSingleMessage(quint64 key);
    // The share card of `messages` as a PNG file; nothing when it could not be made.
    QCoro::Task<std::optional<QString>> captureConversationShareImage(QList<CsChatMessage> messages);
    QListView* listView() const { return view_; }
    bool isSelectionMode() const { return selectionMode_; }
    const QSet<int>& selectedIndices() const { return selected_; }
    // The key of the voice message that plays; 0 for none.
    quint64 playingKey() const { return playingKey_; }
    MediaPlayer* audioPlayer() const { return player_.get(); }

    // The gestures, also for tests.
    void sendMessage();
    QCoro::Task<> pickMedia();
    QCoro::Task<> togglePlayVoice(quint64 key);
    void deleteMessage(quint64 key);
    QCoro::Task<> showMessageMenu(int position);
    void enterSelection(int position);
    void toggleSelection(int position);
    void exitSelection();
    QCoro::Task<> confirmClearAll();
    QCoro::Task<> openPicture(int position);
    QCoro::Task<> openVideo(int position);
    void scrollToMessage(int position);
    void scrollToBottom();
    void scrollToTop();
    // Pressing and releasing the microphone button.
    QCoro::Task<> startVoiceRecording();
    QCoro::Task<> stopVoiceRecording();
    bool isRecording() const { return isRecording_; }
    double voiceLevel() const { return voiceLevel_; }
    double wavePhase() const { return wavePhase_; }
    // The page's error toast: 2 s, only while the page is shown.
    void showError(const QString& text);

    // A picture as the picker gives it, made at most 1920 × 1920 and JPEG quality 85 in the
    // private temporary folder; "" when it cannot be read. Runs off the event loop.
    static QString preparePicture(const QString& path);

    static constexpr int kVideoDurationLimitMs = 5000;

private:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void refresh();
    void placeOverlays();
    void fitInputStack();
    QCoro::Task<int> readVideoDuration(QString path);
    void stopVoice();
    void handleClick(const QPoint& point, bool doubleClick);
    // Lays the list out again on a later turn (once for changes that come together), keeping its
    // place.
    void relayoutLater();
    QString recordingFolder() const;

    // The page's parts, built top down in the constructor, each inside its final parent.
    void buildHeader(QVBoxLayout* layout);
    // The list in its load states, with its delegate and swipe.
    void buildList(QVBoxLayout* layout);
    // The input bar (text field, attach, microphone, send) in the bottom stack.
    void buildBottom(QVBoxLayout* layout);
    void makeTimers();
    void connectGestures();
    // The conversation's signals: rows, sending, scrolling, errors and the avatar.
    void connectConversation();
    void setupVoice();
    // The parts the first frame does not show, built when first shown.
    void buildHeaderChips();
    void buildFloatButtons();
    // The chips and the scroll buttons, built hidden and styled on the turn after the first frame.
    void prepareLaterParts();
    void buildRecordingRow();
    void buildSelectionBar();

    QString phone_;
    LoginManager& loginManager_;
    std::unique_ptr<VoiceRecorderHelper> recorder_;
    bool isRecording_ = false;
    bool voiceHoldActive_ = false;
    double voiceLevel_ = 0;
    double wavePhase_ = 0;
    CsConversation* conversation_ = nullptr;
    CsChatModel* model_ = nullptr;
    CsChatDelegate* delegate_ = nullptr;
    MessageImageCache* remoteImages_ = nullptr;
    CsLocalImageCache* localImages_ = nullptr;
    VideoThumbnailCache* thumbnails_ = nullptr;
    bool started_ = false;
    // Set on the turn after the first frame, when the conversation's work starts.
    bool conversationStarted_ = false;
    bool selectionMode_ = false;
    QSet<int> selected_;
    quint64 playingKey_ = 0;
    std::unique_ptr<MediaPlayer> player_;
    QImage avatar_;

    // Null until built: the event filter sees events of widgets made before the later ones, and
    // the header's chips, the scroll buttons, the recording row's wave and the selection bar's parts
    // are built after the first frame or when first shown.
    QHBoxLayout* headerRow_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* share_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* cancel_ = nullptr;
    LoadStateStack* body_ = nullptr;
    QWidget* listPane_ = nullptr;
    ChatListView* view_ = nullptr;
    ListSwipeToDelete* swipe_ = nullptr;
    QWidget* floatButtons_ = nullptr;
    QStackedWidget* bottom_ = nullptr;
    QLabel* selectionCount_ = nullptr;
    QPushButton* selectionShare_ = nullptr;
    QToolButton* attach_ = nullptr;
    QToolButton* mic_ = nullptr;
    QStackedWidget* inputStack_ = nullptr;
    CsVoiceWave* wave_ = nullptr;
    QPlainTextEdit* input_ = nullptr;
    QToolButton* send_ = nullptr;
    QTimer* spinnerTick_ = nullptr;
    QTimer* longPress_ = nullptr;
    QPoint pressAt_;
    bool relayoutQueued_ = false;
    // The scroll to the end under way, retargeted when the rows change height meanwhile.
    QPointer<QPropertyAnimation> toEnd_;
};
