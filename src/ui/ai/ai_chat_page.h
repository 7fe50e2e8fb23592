#pragma once

#include "core/ai/chat/ai_send_mode.h"
#include "core/ai/content/ai_chat_rules.h"
#include "ui/ai/ai_chat_list.h"
#include "ui/kit/chat_list_view.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AiConversation;
class AiChatInput;
class AiChatListModel;
class AiChatVoice;
class AiMessageDelegate;
class ListSwipeToDelete;
class LoadStateStack;
class LoginManager;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

// The level wave of the recording strip: 26 accent bars whose heights follow the recorder's level
// and the wave's phase, each moving to its new height over 70 ms, ease-out.
class AiVoiceWave : public QWidget {
    Q_OBJECT
public:
    explicit AiVoiceWave(QWidget* parent = nullptr);
    void setLevel(double level, double phase);
    // The heights the bars move to.
    const QList<double>& targets() const { return targets_; }
    QSize sizeHint() const override { return {26 * 5, 30}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<double> from_;
    QList<double> targets_;
    double progress_ = 1;
    QVariantAnimation* animation_;
};

// The assistant tab: the title bar, the conversation as a painted list with its loading row and
// scroll buttons, the selection bar and the input bar. The conversation's work is the
// AiConversation it owns; this page draws it and forwards gestures.
class AiChatPage : public QWidget {
    Q_OBJECT
public:
    AiChatPage(QString phone, int refreshTick, LoginManager& loginManager, std::function<void()> onAvatarTap,
               QWidget* parent = nullptr);
    ~AiChatPage() override;

    AiConversation& conversation() const { return *conversation_; }
    // The send mode, the queue, pictures and the confirmed rows' saving.
    AiChatInput& chatInput() const { return *chatInput_; }
    QToolButton* sendButton() const { return sendButton_; }
    QPlainTextEdit* inputField() const { return input_; }
    // The queue strip of the manual mode (above the input row).
    QWidget* queueStrip() const { return queueStrip_; }
    // The picture button's sheet ("从相册选择") and the pick that follows.
    QCoro::Task<> pickImageForRecognition();
    // The long press on Send.
    void longPressSend();
    // Whether a chip's thumbnail has been decoded (null picture for a file that cannot be shown).
    bool hasThumbnail(const QString& path) const { return thumbnails_.contains(path); }
    QListView* listView() const { return view_; }
    AiChatListModel& model() const { return *model_; }
    const AiChatRowState& rowState() const { return rowState_; }
    bool isSelectionMode() const { return selection_.active; }
    const QSet<int>& selectedIndexes() const { return selection_.indexes; }
    void setRefreshTick(int tick);

    // The actions of the rows and the menu, also used by the tests.
    void toggleSelection(int index);
    void enterSelection(int index);
    void leaveSelection();
    QCoro::Task<> showMessageMenu(int index);
    QCoro::Task<> runMenuEntry(int index, AiMessageMenuEntry entry);
    QCoro::Task<> showTextSelectionDialog(QString text);
    void deleteMessage(quint64 id);
    QCoro::Task<> toggleSpeakText(quint64 id);
    void scrollToMessage(int index);
    void scrollToBottom();
    void sendTyped();
    // The recorder's state, as voice input reports it: the strip replaces the text field while
    // recording; level 0..1 and the wave's phase drive the bars.
    void setRecording(bool recording);
    void setVoiceLevel(double level, double phase);
    AiVoiceWave* voiceWave() const { return wave_; }
    AiChatVoice& voice() const { return *voice_; }

    // Sharing: the format sheet, then the text or the share picture (newest messages kept for the
    // conversation, the first ones for a selection). Each does nothing when there is nothing to share.
    QCoro::Task<> shareConversation();
    QCoro::Task<> shareSelected();
    QCoro::Task<> shareSingleMessage(quint64 id);
    // The share picture of `messages` (the chosen ones under the height budget, with the AIGC
    // label); nothing when it could not be made or the page went.
    QCoro::Task<std::optional<QString>> captureChatShareImage(QList<AiChatMessage> messages, bool keepLatest);

signals:
    // Share the whole conversation / the selection / one message; the page runs them itself.
    void shareConversationRequested();
    void shareSelectedRequested();
    void shareMessageRequested(quint64 id);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The page's parts, built top down in the constructor, each added to the column once built.
    // The avatar, the title and the buttons to cancel a selection, share and clear.
    void buildTitleBar(QVBoxLayout* column);
    // The message list in its load states, with its delegate, swipe and scroll buttons.
    void buildMessageArea(QVBoxLayout* column);
    // The bar that counts the selected messages and shares them.
    void buildSelectionBar(QVBoxLayout* column);
    // The manual mode's queue: its summary line above the chip row.
    void buildQueueStrip(QVBoxLayout* column);
    // The scrolling row the queue's chips are put in.
    void buildChipRow(QVBoxLayout* stripColumn);
    // The picture and microphone buttons, the text field, the recording strip and Send.
    void buildInputBar(QVBoxLayout* column);
    // The strip with the level wave that replaces the text field while recording.
    void buildRecordingStrip();
    // Send with its queue badge and its long press; the holder the bar lays out.
    QWidget* buildSendButton();
    // The busy row's spinner and the rows' long press.
    void makeListTimers();
    // Voice input and the batch runner, tied to the input, the microphone and the conversation.
    void wireVoice();
    // The conversation's and the input's signals, the input's questions, lifecycle and avatars.
    void connectConversation();
    // Share requests, run by the page itself.
    void connectSharing();
    // The first layout with its spinner; the reads are posted to start after the first frame.
    void startAfterFirstFrame();
    void fitInputHeight();
    void startReads();
    QCoro::Task<> initChat();
    void refresh();
    void placeFloatButtons();
    void showError(const QString& text);
    void showNotice(const QString& text, int ms);
    // `goal`, when given, tells where the scroll ends should the rows move on its way.
    void animateScrollTo(int value, bool easeOut, std::function<int()> goal = {});
    void layOutRowsInView();
    void relayoutKeepingPlace();
    void handleClick(const QModelIndex& index, const QPoint& pos);
    void openMenuLater(int row);
    void rebuildQueueStrip();
    QWidget* makeChip(int index, const AiPendingItem& item);
    void decodeThumbnail(const QString& path);
    void refreshSendButton(bool busy);

    QString phone_;
    int refreshTick_ = 0;
    bool readsStarted_ = false;
    // The first read (the local copy, then the replies the service kept) has ended.
    bool firstReadDone_ = false;
    LoginManager& login_;
    std::function<void()> onAvatarTap_;
    std::unique_ptr<AiConversation> conversation_;
    // After the conversation, so it goes first.
    std::unique_ptr<AiChatInput> chatInput_;
    // Made after the widgets it reports to; a child of the page.
    AiChatVoice* voice_ = nullptr;
    AiChatSelection selection_;
    AiChatRowState rowState_;

    QLabel* avatar_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* shareButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    LoadStateStack* area_ = nullptr;
    ChatListView* view_ = nullptr;
    AiChatListModel* model_ = nullptr;
    AiMessageDelegate* delegate_ = nullptr;
    ListSwipeToDelete* swipe_ = nullptr;
    QToolButton* upButton_ = nullptr;
    QToolButton* downButton_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionCount_ = nullptr;
    QPushButton* selectionShare_ = nullptr;
    QWidget* inputBar_ = nullptr;
    QToolButton* pictureButton_ = nullptr;
    QToolButton* micButton_ = nullptr;
    QPlainTextEdit* input_ = nullptr;
    QWidget* recordingStrip_ = nullptr;
    AiVoiceWave* wave_ = nullptr;
    bool recording_ = false;
    QToolButton* sendButton_ = nullptr;
    QLabel* sendBadge_ = nullptr;
    QTimer* sendPress_ = nullptr;
    bool sendLongFired_ = false;
    QWidget* queueStrip_ = nullptr;
    QLabel* queueSummary_ = nullptr;
    QScrollArea* chipScroll_ = nullptr;
    QWidget* chipRow_ = nullptr;
    // The queue the chips were last built for.
    QList<AiPendingItem> shownQueue_;
    // Chip thumbnails by path, decoded on a worker; the work is waited for before the page goes.
    QHash<QString, QPixmap> thumbnails_;
    QSet<QString> decoding_;
    QList<QFuture<QImage>> thumbnailWork_;
    QTimer* spinner_ = nullptr;
    QTimer* longPress_ = nullptr;
    QPersistentModelIndex pressedRow_;
    QPoint pressedAt_;
    bool longPressFired_ = false;
    QVariantAnimation* scrollAnimation_ = nullptr;
    std::function<int()> scrollGoal_;
    bool layingOut_ = false;
};
