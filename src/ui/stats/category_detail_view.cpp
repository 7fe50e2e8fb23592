/*
 * Shows the records of one category and keeps header and list in step with the statistics. The
 * constructor wires the model chain once; refresh() then feeds it, entries into the source model
 * and the conditions into the proxy, and reads the total and the row count back from the card
 * model at the far end. Back and retry go to the controls, while a tap on a record leaves through
 * the callback.
 */
#include "ui/stats/category_detail_view.h"

#include "core/stats/home_stats.h"
#include "core/stats/stats_controls.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/ui_kit.h"
#include "ui/stats/stats_colors.h"
#include "ui/stats/stats_record_models.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace stats_colors;

namespace {

constexpr int kTitlePixels = 20;

// Rows are laid out in passes of 500, so a long list gives control back to the event loop between
// passes. Selection and focus are off because a row only answers to clicked. Frame and viewport
// paint no background, which lets the surface behind show through.
QListView* categoryDetailViewRecordList(const QString& name) {
    auto* list = new QListView();
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setLayoutMode(QListView::Batched);
    list->setBatchSize(500);
    list->setAttribute(Qt::WA_TranslucentBackground);
    list->viewport()->setAutoFillBackground(false);
    list->setProperty("statsTransparent", true);
    list->viewport()->setCursor(Qt::PointingHandCursor);
    return list;
}

}  // namespace

// body_ is constructed from list_, and members are initialised in the order the class declares
// them, so list_ must stay declared before body_.
CategoryDetailView::CategoryDetailView(StatsControls& controls, QWidget* parent)
    : QWidget(parent),
      controls_(controls),
      records_(new StatsRecordModel(this)),
      proxy_(new StatsRecordProxy(this)),
      cards_(new StatsRecordCardModel(StatsRecordCardModel::GroupBy::day, this)),
      back_(new QToolButton()),
      title_(new QLabel()),
      total_(new QLabel()),
      list_(categoryDetailViewRecordList(QStringLiteral("statsDetailList"))),
      body_(new LoadStateStack(list_, {.spinnerSize = 20,
                                       .failedIcon = QStringLiteral("cloud_off"),
                                       .emptyText = QStringLiteral("暂无记录"),
                                       .iconSize = 36,
                                       .failedKey = QStringLiteral("statsDetailFailed"),
                                       .retryKey = QStringLiteral("statsDetailRetry"),
                                       .emptyKey = QStringLiteral("statsDetailEmpty")})) {
    setObjectName(QStringLiteral("statsCategoryDetailView"));
    proxy_->setSourceModel(records_);
    cards_->setSourceModel(proxy_);
    list_->setModel(cards_);

    back_->setObjectName(QStringLiteral("statsDetailBack"));
    back_->setIcon(material_icons::icon(u"arrow_back", kAccent));
    back_->setIconSize(QSize(18, 18));
    back_->setFixedSize(32, 32);
    back_->setCursor(Qt::PointingHandCursor);
    back_->setToolTip(QStringLiteral("返回"));
    title_->setObjectName(QStringLiteral("statsDetailTitle"));
    title_->setTextFormat(Qt::PlainText);
    // With an ignored width the title's text does not count in the layout, so a long category
    // cannot widen the header or squeeze the total; elideTitle() cuts the text to the width that
    // is left.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    total_->setObjectName(QStringLiteral("statsDetailTotal"));
    total_->setTextFormat(Qt::PlainText);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(4, 2, 4, 0);
    header->setSpacing(10);
    header->addWidget(back_);
    header->addWidget(title_, 1);
    header->addWidget(total_);

    // A refused or failed read says so, with the service's own words where it gave them, never
    // as a category without records.
    addLoadingText(*body_, QStringLiteral("正在加载数据…"), QStringLiteral("statsDetailLoading"));
    connect(body_, &LoadStateStack::retryRequested, this,
            [this] { controls_.stats().retryCategoryDetail(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(body_, 1);

    connect(back_, &QToolButton::clicked, &controls_, &StatsControls::hideCategoryDetail);
    // A row for which the card model gives no entry is passed over, and so is a tap while no
    // callback is set.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const RecordEntry* entry = cards_->entryAt(index.row());
        if (entry && onRecordTapped) onRecordTapped(*entry);
    });
}

// With no category open this returns at once and leaves the last content in place.
void CategoryDetailView::refresh() {
    const HomeStats& stats = controls_.stats();
    const std::optional<QString>& category = stats.detailCategory();
    if (!category) return;
    const bool isExpense = stats.detailIsExpense();
    // The delegate is built with the colour of one side, so it is replaced only when the side
    // changes. isExpense_ starts as true, so the null check is what gives a first expense detail
    // its delegate.
    if (!delegate_ || isExpense != isExpense_) {
        isExpense_ = isExpense;
        QAbstractItemDelegate* previous = delegate_;
        delegate_ =
            new StatsRecordCardDelegate(isExpense ? kExpense : kIncome, StatsRecordCardModel::GroupBy::day,
                                        QStringLiteral("无备注"), list_);
        // A view does not own its delegate. The old one is deleted only after the list has the new
        // one, and on the first pass it is null, which delete accepts.
        list_->setItemDelegate(delegate_);
        delete previous;
    }
    records_->setEntries(stats.detailRecords());
    proxy_->setSelection({.isExpense = isExpense,
                          .filter = isExpense ? stats.expenseFilter() : stats.incomeFilter(),
                          .days = stats.period().periodRange(),
                          .category = *category,
                          .newestFirst = true});

    const QString side = isExpense ? QStringLiteral("expense") : QStringLiteral("income");
    setStyleProperty(title_, "statsSide", side);
    // Stored before elideTitle(), which cuts the text held in category_.
    category_ = *category;
    elideTitle();
    setStyleProperty(total_, "statsSide", side);
    total_->setText(QStringLiteral("¥") + formatFixed(cards_->total(), 2));

    // Read after the entries and the selection are set. Loading is reported only while there are
    // no rows, so a reload does not replace records already listed.
    const bool any = cards_->rowCount() > 0;
    body_->showFor(!any && stats.detailLoading(), stats.detailFailure(), any);
    // No sum stands for records that could not be read.
    total_->setVisible(stats.detailFailure().isEmpty());
}

// The cut is measured in bold at kTitlePixels, so that constant has to match the size the title is
// drawn in. A label narrower than 24 pixels, as before the first layout, is measured as 24. The
// tooltip keeps the whole name.
void CategoryDetailView::elideTitle() {
    QFont font = title_->font();
    font.setPixelSize(kTitlePixels);
    font.setBold(true);
    title_->setText(QFontMetrics(font).elidedText(category_, Qt::ElideRight, std::max(24, title_->width())));
    title_->setToolTip(category_);
}

void CategoryDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!category_.isEmpty()) elideTitle();
}

QWidget* CategoryDetailView::loadingPane() const {
    return loadStatePage(*body_, LoadStateStack::State::loading);
}

QLabel* CategoryDetailView::emptyLabel() const {
    return body_->emptyLabel();
}
