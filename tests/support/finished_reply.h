#pragma once

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <memory>

// GETs `request` with `manager` and returns the reply once it has finished, run to its end on a
// nested event loop (the manager keeps its connection for the next request). Status, headers and
// body are read from it as they came.
inline std::unique_ptr<QNetworkReply> finishedGet(QNetworkAccessManager& manager,
                                                  const QNetworkRequest& request) {
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    return reply;
}
