#pragma once

#include "support/page_test_bed.h"
#include "support/qtry_wait.h"
#include "ui/kit/mic_permission_notice.h"
#include "ui/shell/main_window.h"

#include <QPushButton>
#include <QTest>

// Passes the microphone notice once on the bed's window with a granted request, as a user who
// allowed the microphone earlier in the run; later microphone uses ask without the notice. True
// when the notice came and the grant was kept.
inline bool passMicPermissionNotice(PageTestBed& bed) {
    auto done = std::make_shared<std::optional<bool>>();
    auto run = [](QWidget* context, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        *out = co_await MicPermissionNotice::ensure(
            context, QStringLiteral("测试"), []() -> QCoro::Task<bool> { co_return true; },
            QStringLiteral("测试"));
    };
    QCoro::Task<> task = run(bed.window(), done);
    QPushButton* allow = nullptr;
    if (!QTest::qWaitFor([&] { return (allow = bed.find<QPushButton>(QStringLiteral("micNoticeAllow"))); }))
        return false;
    QTest::mouseClick(allow, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return done->has_value(); })) return false;
    return done->value_or(false) && MicPermissionNotice::granted();
}
