#pragma once

#include "core/message/message_item.h"

#include <QObject>

// The message tab's messages as the list shows them: typed items in the service's order, and the
// signals that tell the list which of them changed. The controller behind it keeps the replies.
class MessageItemSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int itemCount() const = 0;
    // The message at `row`, 0 <= row < itemCount().
    virtual MessageItem itemAt(int row) const = 0;

signals:
    // A successful load replaced the messages (the page leaves selection mode).
    void reloaded();
    // The messages changed as a whole (deletions of many), one message's state, every message's
    // state, or one message went.
    void messagesReset();
    void messageUpdated(int index);
    void messagesUpdated();
    void messageRemoved(int index);
};
