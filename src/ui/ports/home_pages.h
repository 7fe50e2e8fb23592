#pragma once

#include <QString>
#include <functional>

class LoginManager;
class QWidget;

// The pages of the home area that other areas open. A page reaches another area's page only
// through its area's port; the shell installs the real ones (installStandardPageFactories), tests
// may put their own in, and the test registry empties every port between tests. Each gives a new
// page owned by the caller.
struct HomePages {
    // The signed-in home screen of `phone`.
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> home;
    // The signed-in home screen of `phone` showing "个人中心" (the screen rebuilt under a new number).
    static inline std::function<QWidget*(const QString& phone, LoginManager& loginManager)> homeAtProfile;
};
