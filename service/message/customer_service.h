#pragma once

#include <QString>
#include <memory>

class Routes;
struct ServiceContext;
class UserSockets;

// The customer-service conversation (table "cs_messages"): the user's history, unread count and
// read receipt, the user's sends (text, or a picture, voice or video kept in "media"), the chat
// socket "/mosstally/ws/customer_service/{phone}", the automatic acknowledgement, and the operator
// console's conversation list, reading and replies. Clearing is the client's: the service keeps
// every message.
struct CustomerServiceDeps {
    QString mediaFolder;
    QString operatorToken;
    // The message sockets hear {"type": "customer_service_message"} of every new service message.
    std::shared_ptr<UserSockets> messageSockets;
    // The chat sockets hear the message itself.
    std::shared_ptr<UserSockets> chatSockets;
};

void registerCustomerService(Routes& routes, ServiceContext& ctx, const CustomerServiceDeps& deps);
