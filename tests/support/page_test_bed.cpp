#include "support/page_test_bed.h"

#include "base/log_mask.h"
#include "core/ai/chat/chat_cache_manager.h"
#include "core/app/app_context.h"
#include "support/await_task.h"
#include "support/qtry_wait.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/navigator.h"
#include "ui/shell/main_app.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <cstdio>

namespace {
const qsizetype kLogLinesOnFailure = 150;
}  // namespace

PageTestBed::PageTestBed(PageTestBedOptions options)
    : options_(options),
      log_(options.logLevel),
      settings_(service_),
      useRegistry_(registry_),
      useDevice_(device_) {}

PageTestBed::~PageTestBed() {
    // The log is kept from the output; a failed test shows how it ended.
    if (QTest::currentTestFailed()) {
        const QStringList lines = log_.lines();
        const qsizetype shown = std::min<qsizetype>(lines.size(), kLogLinesOnFailure);
        std::fprintf(stderr, "--- the last %lld of %lld log lines ---\n", static_cast<long long>(shown),
                     static_cast<long long>(lines.size()));
        for (qsizetype i = lines.size() - shown; i < lines.size(); ++i)
            std::fprintf(stderr, "%s\n", qPrintable(lines[i]));
        std::fflush(stderr);
    }
    results_.clear();
    app_.reset();
    // What the window left for deletion goes now, before the state it may still read is reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The assistant's cache a closed page saved lands now, while its folder still stands; landing
    // after the test's home is removed would make the folder again and leave it behind.
    ChatCacheManager::waitForWrites();
}

bool PageTestBed::open(QWidget* firstPage) {
    // Locale, style, palette, fonts and style sheet belong to the application, set once as main()
    // sets them.
    static const bool applied = [] {
        MainApp::applyApplicationSettings(*qApp);
        return true;
    }();
    Q_UNUSED(applied);
    close();
    if (!firstPage) {
        firstPage = new QLabel(QStringLiteral("占位页"));
        firstPage->setObjectName(QStringLiteral("placeholderPage"));
    }
    app_ = std::make_unique<MainApp>(firstPage);
    if (options_.windowSize.isValid()) app_->window()->resize(options_.windowSize);
    if (!options_.show) return true;
    app_->show();
    return QTest::qWaitForWindowExposed(app_->window());
}

void PageTestBed::close() {
    app_.reset();
}

void PageTestBed::pointAt(const ServiceProcess& service) {
    localService_.reset();
    localService_.emplace(service);
}

void PageTestBed::signIn(const QString& phone, const TestSession& session) {
    ::signIn(loginManager(), phone, session);
}

LoginManager& PageTestBed::loginManager() const {
    return AppContext::instance().loginManager();
}

MainWindow* PageTestBed::window() const {
    return app_ ? app_->window() : nullptr;
}

const QWidget* PageTestBed::windowWidget() const {
    return window();
}

Navigator* PageTestBed::navigator() const {
    return app_ ? app_->window()->navigator() : nullptr;
}

QWidget* PageTestBed::topPage() const {
    return app_ ? navigator()->top() : nullptr;
}

void PageTestBed::pushPage(QWidget* page) {
    results_.emplace_back(page, navigator()->push(page));
}

QCoro::Task<QVariant> PageTestBed::resultOf(const QWidget* page) {
    const auto found = std::find_if(results_.begin(), results_.end(),
                                    [page](const auto& entry) { return entry.first == page; });
    if (found == results_.end())
        qFatal("resultOf: the page was not pushed through the bed, or its result was taken");
    QCoro::Task<QVariant> task = std::move(found->second);
    results_.erase(found);
    return task;
}

AppToast* PageTestBed::toast() const {
    AppToastHost* host = app_ ? AppToastHost::existing(app_->window()) : nullptr;
    return host ? host->current() : nullptr;
}

QString PageTestBed::toastText() const {
    const AppToast* current = toast();
    return current ? current->text() : QString();
}

int PageTestBed::sentCount(const QString& path) const {
    if (logSeverity(options_.logLevel) > logSeverity(LogLevel::info))
        qFatal("sentCount: the client's requests are logged at info, below this bed's log level");
    // The log shows the address as masked (phone numbers in the path included).
    const QString masked = maskUrlText(path);
    int count = 0;
    for (const QString& line : log_.linesContaining(QStringLiteral("发送请求：")))
        if (line.contains(masked)) ++count;
    return count;
}
