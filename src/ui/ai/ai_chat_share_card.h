#pragma once

// The chat share card: a picture of a conversation that looks like the chat, 360 wide, rendered
// into a share picture and never shown on screen.

#include "core/ai/content/ai_chat_share.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class AiChatShareCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    explicit AiChatShareCard(AiChatShareCardContent content, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildOmittedNote();
    QWidget* buildEntry(const AiChatShareEntry& entry);
    QWidget* buildBubble(const AiChatShareEntry& entry);
    QWidget* buildUserAvatar();
    QWidget* buildPeerAvatar();
    QWidget* buildFooter();

    AiChatShareCardContent content_;
};
