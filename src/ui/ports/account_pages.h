#pragma once

#include <QString>
#include <functional>

class LoginManager;
class QWidget;

// The pages of the account area that other areas open; filled by the shell, emptied between
// tests. Each gives a new page owned by the caller.
struct AccountPages {
    // The sign-in page, with `phone` filled in ("" for none).
    static inline std::function<QWidget*(LoginManager& loginManager, const QString& phone)> login;
    // "个人信息": the personal information of `phone`; its result is not read.
    static inline std::function<QWidget*(const QString& phone)> personalInfo;
    // "修改密码": closes with true right after the service accepted the new password.
    static inline std::function<QWidget*(const QString& phone)> changePassword;
    // "更换手机号": closes with the new number (a QString) once the service accepted it.
    static inline std::function<QWidget*(const QString& oldPhone)> changePhone;
    // "注销账号": ends the session itself when the deletion is carried out.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> accountDeletion;
    // The service agreement and the privacy policy to read, without a reading countdown or a
    // completion action.
    static inline std::function<QWidget*()> serviceAgreement;
    static inline std::function<QWidget*()> privacyPolicy;
    // The fixed lists: personal information collected, information shared with others, open-source
    // notices.
    static inline std::function<QWidget*()> personalInfoCollectionList;
    static inline std::function<QWidget*()> thirdPartySharingList;
    static inline std::function<QWidget*()> thirdPartyLicenses;
};
