#pragma once

// The share card of system messages: 360 wide, rendered into a share picture and never shown.

#include "core/message/message_share_card.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QWidget>

class MessageShareCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    // `pictures` holds the network pictures already loaded, by address; an address missing from
    // it is drawn as the broken-picture box.
    MessageShareCard(QList<MessageItem> entries, int omittedCount, bool keepLatest,
                     QHash<QString, QImage> pictures, QDateTime renderedAt = QDateTime(),
                     QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildEntry(const MessageItem& entry);
    QWidget* buildPicture(const QString& url);
    QWidget* buildSegment(const MessageSegment& segment);

    QHash<QString, QImage> pictures_;
};

// "2026-12-15 09:05 周二": the card's header time.
QString messageShareCardTime(const QDateTime& time);
