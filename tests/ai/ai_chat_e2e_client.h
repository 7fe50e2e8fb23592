#pragma once

#include "core/ai/chat/ai_conversation.h"
#include "core/app/app_context.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/session/login_manager.h"
#include "support/service_process.h"
#include "support/sign_in.h"
#include "support/test_environment.h"

#include <memory>

// The client side of one test function of an assistant e2e test: a test environment pointed at
// the started service, the session of `phone` signed in with the token the test holds (read on
// every request, so the test may sign in again meanwhile), and the tab's conversation.
struct AiChatE2eClient {
    AiChatE2eClient(const ServiceProcess& service, const QString& phone, const QString& token)
        : settings(service) {
        AppContext::instance().bind();
        signIn(login(), phone, {.accessToken = token, .refreshToken = QStringLiteral("r")});
        HttpService::accessTokenProvider = [&token] { return std::optional<QString>(token); };
        chat = std::make_unique<AiConversation>(login());
    }
    static LoginManager& login() { return AppContext::instance().loginManager(); }

    TestEnvironment environment;
    ServiceProcessSettings settings;
    std::unique_ptr<AiConversation> chat;  // the first to go
};
