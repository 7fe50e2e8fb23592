#pragma once

#include <functional>

class QWidget;

// A tab of the home screen that another area builds: the page, and how it takes its refresh
// counter again (a changed counter reloads the tab).
struct HostedTab {
    QWidget* page = nullptr;
    std::function<void(int refreshTick)> setRefreshTick;
};
