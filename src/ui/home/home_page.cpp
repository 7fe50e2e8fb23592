#include "ui/home/home_page.h"

#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "core/home/offline_records_sync.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_factories.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kWhere = u"首页"_s;

// The park's result dialog over the home screen while it is still shown.
QCoro::Task<> showSettlementOn(QPointer<QWidget> page, Json combined) {
    if (!page || !Navigator::isShown(page) || !PageFactories::gameSettlementDialog) co_return;
    co_await PageFactories::gameSettlementDialog(page, std::move(combined));
}

}  // namespace

HomePage::HomePage(const QString& phone, LoginManager& loginManager, QWidget* parent)
    : QWidget(parent), phone_(phone), loginManager_(loginManager) {
    setObjectName(QStringLiteral("homePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("青禾簿"), this);
    title->setObjectName(QStringLiteral("brandTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* phoneLabel = new QLabel(phone_, this);
    phoneLabel->setObjectName(QStringLiteral("homePhone"));
    phoneLabel->setAlignment(Qt::AlignCenter);
    phoneLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stands in for the personal centre's row until that tab exists.
    auto* thresholds = new QPushButton(u"支出阈值设置"_s, this);
    thresholds->setObjectName(u"home_expense_threshold"_s);
    connect(thresholds, &QPushButton::clicked, this, [this] {
        Navigator* navigator = Navigator::of(this);
        if (!navigator || !PageFactories::expenseThreshold) return;
        spawn(navigator->push(PageFactories::expenseThreshold(phone_, loginManager_)), this,
              [](const QVariant&) {});
    });
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(phoneLabel);
    layout->addWidget(thresholds, 0, Qt::AlignCenter);
    layout->addStretch(2);

    // The start run of the queued records: their park results are shown together.
    QTimer::singleShot(0, this, [this] {
        OfflineRecordsSyncHooks hooks;
        hooks.showSettlement = [page = QPointer<QWidget>(this)](Json combined) {
            return showSettlementOn(page, std::move(combined));
        };
        spawn(syncOfflineRecords(phone_, loginManager_, std::move(hooks), true), kWhere);
    });
}
