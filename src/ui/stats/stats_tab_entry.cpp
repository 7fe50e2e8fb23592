// The statistics area's entry: the shell loads this library when it builds the first statistics
// tab and asks it here for the tab's factory.

#include "ui/ports/stats_pages.h"
#include "ui/stats/stats_record_editor.h"
#include "ui/stats/stats_tab.h"

#include <QPointer>
#include <memory>

extern "C" Q_DECL_EXPORT void mossStatsTabFactory(StatsTabFactory* factory) {
    *factory = [](const QString& phone, LoginManager& loginManager, HomeStats& stats,
                  StatsTabHostCallbacks callbacks, QWidget* parent) -> HostedStatsTab {
        // The tab's record taps go to an editor that lives inside the tab, made once the tab is.
        auto editor = std::make_shared<QPointer<StatsRecordEditor>>();
        auto* page = new StatsTab(stats,
                                  {.openRanking = std::move(callbacks.openRanking),
                                   .editRecord =
                                       [editor](const RecordEntry& entry) {
                                           if (*editor) (*editor)->editRecord(entry);
                                       }},
                                  parent);
        *editor = new StatsRecordEditor(page, phone, loginManager,
                                        {std::move(callbacks.reload), std::move(callbacks.showToast),
                                         std::move(callbacks.openAttachments)});
        QPointer<StatsTab> guard(page);
        return {page, [guard](bool authorized) {
                    if (guard) guard->setRankingAuthorized(authorized);
                }};
    };
}
