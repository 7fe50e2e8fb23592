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
    // The service agreement and the privacy policy to read, without a reading countdown or a
    // completion action.
    static inline std::function<QWidget*()> serviceAgreement;
    static inline std::function<QWidget*()> privacyPolicy;
};
