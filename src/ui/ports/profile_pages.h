#pragma once

#include "ui/ports/hosted_tab.h"

#include <QString>
#include <functional>

class LoginManager;
class QWidget;

// The pages of the personal centre that other areas open; filled by the shell, emptied between tests.
struct ProfilePages {
    // "个人中心": the personal centre tab of the home screen, which owns the page, with the
    // session's avatar address ("" when none).
    static inline std::function<HostedTab(const QString& phone, LoginManager& loginManager,
                                          const QString& avatarUrl, int refreshTick)>
        profileTab;
    // "个人信息": the optional profile of the signed-in user; closes with true after a save.
    static inline std::function<QWidget*(const QString& phone)> personalInfo;
    // "修改密码": closes with true after the password was changed.
    static inline std::function<QWidget*(const QString& phone)> changePassword;
    // "换绑手机号": closes with the new number (a QString) after the change; the opener takes it
    // into the session.
    static inline std::function<QWidget*(const QString& oldPhone)> changePhone;
    // "个人信息收集使用清单", "第三方信息共享清单" and "开源许可": read-only pages.
    static inline std::function<QWidget*()> personalInfoCollectionList;
    static inline std::function<QWidget*()> thirdPartySharingList;
    static inline std::function<QWidget*()> thirdPartyLicenses;
    // "注销账号": never closes with a value; after the application it leaves only the login page.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> accountDeletion;
};
