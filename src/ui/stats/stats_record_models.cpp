/*
 * Turns a flat list of records into cards for a list view and paints them. Data passes through
 * three models: StatsRecordModel holds the records, StatsRecordProxy filters and optionally sorts
 * them, and StatsRecordCardModel flattens the groups into heading and record rows.
 * StatsRecordCardDelegate then paints each row. The card model stores proxy row numbers, not
 * records, so it rebuilds whenever the proxy signals a change; a stored row number has no meaning
 * beyond that rebuild.
 */
#include "ui/stats/stats_record_models.h"

#include "core/record/record_day.h"
#include "core/stats/chart_axis_labels.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/card_rows.h"
#include "ui/kit/material_icons.h"

#include <QHash>
#include <QPainter>

namespace {

constexpr int kCardMargin = 4;
constexpr int kStatsRecordModelsCardPadding = 12;
constexpr int kStatsRecordModelsCardRadius = 12;

const QColor kDarkText = AppColors::kSlateText;
const QColor kDayText = AppColors::kDayText;
const QColor kGrey = AppColors::kAxisGrey;
const QColor kLightGrey = AppColors::kStatsLightGrey;
const QColor kDescription = AppColors::kDescriptionGrey;
const QColor kDivider = AppColors::kStatsDivider;
const QColor kCardFill{255, 255, 255, 225};
const QColor kPostedText = AppColors::kPostedText;
const QColor kPostedFill = AppColors::kPaleGreen;
const QColor kUnpostedText = AppColors::kUnpostedText;
const QColor kUnpostedFill = AppColors::kUnpostedFill;

// The weight is always set, so a bold base font does not carry over into texts meant to be normal.
QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

// ---- StatsRecordModel ----

void StatsRecordModel::setEntries(const QList<RecordEntry>& entries) {
    // Setting equal entries causes no reset, which would otherwise make the proxy and the cards
    // above it rebuild.
    if (entries == entries_) return;
    beginResetModel();
    entries_ = entries;
    endResetModel();
}

int StatsRecordModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a record, and records have no children.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant StatsRecordModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= entries_.size() || role != Qt::DisplayRole) return {};
    return entries_.at(index.row()).category;
}

// ---- StatsRecordSelection and StatsRecordProxy ----

bool StatsRecordSelection::accepts(const RecordEntry& entry) const {
    // The tests are joined by "and"; a category or ledger that is not set does not restrict
    // anything.
    if (entry.isExpense != isExpense || !statsFilterPasses(filter, entry)) return false;
    if (category && entry.category != *category) return false;
    const QDate day = entry.date.date();
    // Both ends belong to the range, so first and last set to the same date select that single
    // day.
    if (day < days.first || day > days.last) return false;
    return !ledger || recordMatchesLedger(entry, *ledger);
}

StatsRecordProxy::StatsRecordProxy(QObject* parent) : QSortFilterProxyModel(parent) {
    // Sorting and filtering do not follow source changes dynamically; setSelection() applies a new
    // selection itself.
    setDynamicSortFilter(false);
}

void StatsRecordProxy::setSourceModel(QAbstractItemModel* source) {
    // Stored before the base call because attaching the source can already lead to
    // filterAcceptsRow(), which reads records_ and rejects every row while it is null.
    records_ = qobject_cast<StatsRecordModel*>(source);
    Q_ASSERT(records_);
    QSortFilterProxyModel::setSourceModel(source);
}

void StatsRecordProxy::setSelection(const StatsRecordSelection& selection) {
    if (selection == selection_) return;
    // Must be worked out before selection_ is overwritten, otherwise the two values would always
    // be equal.
    const bool sortChanged = selection.newestFirst != selection_.newestFirst;
    selection_ = selection;
    if (sortChanged)
        sort(selection_.newestFirst ? 0 : -1,
             selection_.newestFirst ? Qt::DescendingOrder : Qt::AscendingOrder);
    // One layout change for the whole list, cheaper to follow than row-by-row removals.
    invalidate();
}

const RecordEntry& StatsRecordProxy::entry(int row) const {
    // The given row counts only the filtered and sorted rows, so it has to be mapped before it can
    // index the source. It must be a valid proxy row.
    return records_->entry(mapToSource(index(row, 0)).row());
}

bool StatsRecordProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return records_ && selection_.accepts(records_->entry(sourceRow));
}

bool StatsRecordProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // Compares date and time together, so records of one day are ordered by their time as well.
    return records_->entry(left.row()).date < records_->entry(right.row()).date;
}

// ---- StatsRecordCardModel ----

StatsRecordCardModel::StatsRecordCardModel(GroupBy groupBy, QObject* parent)
    : QAbstractListModel(parent), groupBy_(groupBy) {}

void StatsRecordCardModel::setSourceModel(StatsRecordProxy* source) {
    // Drops every connection to the old proxy, so that its later changes no longer trigger a
    // rebuild here.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    connect(source_, &QAbstractItemModel::modelReset, this, &StatsRecordCardModel::rebuild);
    // This is how a new selection arrives: the proxy's invalidate() reports a layout change, not a
    // reset.
    connect(source_, &QAbstractItemModel::layoutChanged, this, &StatsRecordCardModel::rebuild);
    connect(source_, &QAbstractItemModel::rowsInserted, this, &StatsRecordCardModel::rebuild);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, &StatsRecordCardModel::rebuild);
    connect(source_, &QAbstractItemModel::dataChanged, this, &StatsRecordCardModel::rebuild);
    rebuild();
}

// Works in two passes: the first sorts records into cards and adds up totals, the second lists the
// cards as rows. Categories A, B, A at proxy rows 0, 1, 2 give card A with 0 and 2 and card B with
// 1; the rows are then heading A, record 0, record 2 (last), heading B, record 1 (last).
void StatsRecordCardModel::rebuild() {
    beginResetModel();
    cards_.clear();
    rows_.clear();
    total_ = Money();
    // Without a source the result is an empty model with a total of zero.
    const int count = source_ ? source_->rowCount() : 0;
    // Maps a key to the card's index, which stays right while cards_ grows. A key seen again later
    // finds its card, so cards keep the order of first occurrence and records of one group need
    // not be adjacent.
    QHash<QString, int> cardOf;
    for (int row = 0; row < count; ++row) {
        const RecordEntry& entry = source_->entry(row);
        // The key is also the card's title, so a day card is titled with its formatted date.
        const QString key = groupBy_ == GroupBy::category ? entry.category : fmtDate(entry.date.date());
        auto found = cardOf.constFind(key);
        int card = found == cardOf.constEnd() ? -1 : found.value();
        if (card < 0) {
            card = int(cards_.size());
            cardOf.insert(key, card);
            cards_.append({key,
                           groupBy_ == GroupBy::day ? chartWeekdayName(entry.date.date()) : QString(),
                           Money(),
                           {}});
        }
        // The reference is taken only after a possible append, which may move the cards in memory.
        Card& target = cards_[card];
        target.total = heldSum(target.total, entry.amount);
        target.proxyRows.append(row);
        total_ = heldSum(total_, entry.amount);
    }
    // The exact number of rows: one for each record plus one heading for each card.
    rows_.reserve(count + cards_.size());
    for (int card = 0; card < cards_.size(); ++card) {
        const QList<int>& records = cards_[card].proxyRows;
        // A heading has no record, hence the -1; entryAt() and data() check the kind before they
        // use the proxy row.
        rows_.append({RowKind::heading, card, -1, false});
        for (int i = 0; i < records.size(); ++i)
            rows_.append({RowKind::record, card, records[i], i == records.size() - 1});
    }
    endResetModel();
}

// Returns null for a heading and for a row out of range; the delegate uses this to tell headings
// from records.
const RecordEntry* StatsRecordCardModel::entryAt(int row) const {
    if (row < 0 || row >= rows_.size() || rows_[row].kind != RowKind::record) return nullptr;
    return &source_->entry(rows_[row].proxyRow);
}

int StatsRecordCardModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant StatsRecordCardModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_[index.row()];
    // Title, subtitle and total come from the card, so a record row answers those roles with the
    // values of the card it belongs to.
    const Card& card = cards_[row.card];
    switch (role) {
        case KindRole:
            return int(row.kind);
        case TitleRole:
            return card.title;
        case SubtitleRole:
            return card.subtitle;
        case TotalTextRole:
            return formatYuan(card.total);
        case LastInCardRole:
            return row.last;
        case Qt::DisplayRole:
            if (row.kind == RowKind::heading) return card.title;
            return source_->entry(row.proxyRow).description;
        default:
            return {};
    }
}

// ---- StatsRecordCardDelegate ----

StatsRecordCardDelegate::StatsRecordCardDelegate(QColor color, StatsRecordCardModel::GroupBy groupBy,
                                                 QString emptyDescription, QObject* parent)
    : QStyledItemDelegate(parent),
      color_(std::move(color)),
      groupBy_(groupBy),
      emptyDescription_(std::move(emptyDescription)) {}

QSize StatsRecordCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const bool heading =
        index.data(StatsRecordCardModel::KindRole).toInt() == int(StatsRecordCardModel::RowKind::heading);
    int height = heading ? kHeadingHeight : kRecordHeight;
    // The gaps between cards and after the list are part of the row above them, so the view needs
    // no spacing. The last record of the last card gets both: kRecordHeight + kCardGap + kListEnd.
    if (!heading && index.data(StatsRecordCardModel::LastInCardRole).toBool()) height += kCardGap;
    if (index.row() == index.model()->rowCount() - 1) height += kListEnd;
    // The width of 200 is only a hint; paint() lays out by the rectangle it is given.
    return {200, height};
}

void StatsRecordCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The delegate needs entryAt(), so a row of any other model is left unpainted.
    const auto* model = qobject_cast<const StatsRecordCardModel*>(index.model());
    if (!model) return;
    // The view uses the same painter for other rows, so pen, brush, font and render hint must be
    // put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const RecordEntry* entry = model->entryAt(index.row());
    const bool heading = entry == nullptr;
    const bool last = !heading && index.data(StatsRecordCardModel::LastInCardRole).toBool();
    QRect part = option.rect.adjusted(kCardMargin, 0, -kCardMargin, 0);
    // Cuts off the gap that sizeHint() added, so that it stays blank below the card.
    part.setHeight(heading ? kHeadingHeight : kRecordHeight);

    paintCardRowBackground(painter, part, heading, last,
                           {.radius = kStatsRecordModelsCardRadius,
                            .padding = kStatsRecordModelsCardPadding,
                            .fill = kCardFill,
                            .divider = kDivider});

    const QRect inner = part.adjusted(kStatsRecordModelsCardPadding, 0, -kStatsRecordModelsCardPadding, 0);
    if (heading)
        paintHeading(painter, option, inner, index);
    else
        paintRecord(painter, option, inner, *entry);
    painter->restore();
}

void StatsRecordCardDelegate::paintHeading(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QRect& inner, const QModelIndex& index) const {
    const bool byDay = groupBy_ == StatsRecordCardModel::GroupBy::day;
    const QFont totalFont = pixelFont(option.font, 14, QFont::Bold);
    const QString total = index.data(StatsRecordCardModel::TotalTextRole).toString();
    // The total is never shortened: it is measured and drawn first, and the title and subtitle
    // share what is left.
    const int totalWidth = QFontMetrics(totalFont).horizontalAdvance(total);
    painter->setFont(totalFont);
    painter->setPen(color_);
    painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, total);

    int left = inner.left();
    // With inner from 16 to 315 and a total 60 wide, limit is 243 and the title may take 227. A
    // title 30 wide moves left to 54, which leaves 189 for the subtitle.
    const int limit = inner.right() - totalWidth - 12;
    const QFont titleFont = pixelFont(option.font, 14, QFont::Bold);
    const QFontMetrics titleMetrics(titleFont);
    const QString title = titleMetrics.elidedText(index.data(StatsRecordCardModel::TitleRole).toString(),
                                                  Qt::ElideRight, std::max(0, limit - left));
    painter->setFont(titleFont);
    painter->setPen(byDay ? kDayText : kDarkText);
    const int titleWidth = titleMetrics.horizontalAdvance(title);
    painter->drawText(QRect(left, inner.top(), titleWidth, inner.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      title);
    left += titleWidth + 8;

    const QString subtitle = index.data(StatsRecordCardModel::SubtitleRole).toString();
    // A title that uses up its room pushes left past limit, and the subtitle is then dropped.
    if (subtitle.isEmpty() || left >= limit) return;
    const QFont subtitleFont = pixelFont(option.font, 12);
    painter->setFont(subtitleFont);
    painter->setPen(kGrey);
    painter->drawText(QRect(left, inner.top(), limit - left, inner.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, limit - left));
}

// Laid out from the right: the amount, the paper clip, the badge, the time; the description takes
// what is left.
void StatsRecordCardDelegate::paintRecord(QPainter* painter, const QStyleOptionViewItem& option, QRect inner,
                                          const RecordEntry& entry) const {
    // QRect::right() is the last pixel inside, so one is added to get the edge itself. Each part
    // below is drawn ending at right and then moves it left by its own width and a gap. From 316,
    // an amount of 50, the clip, a badge of 34 and a time of 30 leave 258, 237, 195 and 155.
    int right = inner.right() + 1;
    const int middle = inner.center().y();

    const QFont amountFont = pixelFont(option.font, 14, QFont::Bold);
    const QString amount = formatYuan(entry.amount);
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
    painter->setFont(amountFont);
    painter->setPen(color_);
    painter->drawText(QRect(right - amountWidth, inner.top(), amountWidth, inner.height()),
                      Qt::AlignRight | Qt::AlignVCenter, amount);
    right -= amountWidth + 8;

    // Without an attachment no room is kept for the clip, and the badge and time move right.
    if (entry.hasAttachment) {
        constexpr int kClip = 15;
        material_icons::paint(*painter, QRectF(right - kClip, middle - kClip / 2.0 + 0.5, kClip, kClip),
                              u"attach_file", kGrey);
        right -= kClip + 6;
    }

    const QFont badgeFont = pixelFont(option.font, 11);
    const QString badge = entry.isPosted ? QStringLiteral("入账") : QStringLiteral("未入账");
    // The 12 pixels are 6 of padding on each side of the text; the height of 18 with a radius of 9
    // makes the ends half circles.
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge) + 12;
    const QRectF badgeRect(right - badgeWidth, middle - 9 + 0.5, badgeWidth, 18);
    painter->setPen(Qt::NoPen);
    painter->setBrush(entry.isPosted ? kPostedFill : kUnpostedFill);
    painter->drawRoundedRect(badgeRect, 9, 9);
    painter->setFont(badgeFont);
    painter->setPen(entry.isPosted ? kPostedText : kUnpostedText);
    painter->drawText(badgeRect, Qt::AlignCenter, badge);
    right -= badgeWidth + 8;

    const QFont timeFont = pixelFont(option.font, 12);
    const QString time = recordTimeText(entry.date.time());
    const int timeWidth = QFontMetrics(timeFont).horizontalAdvance(time);
    painter->setFont(timeFont);
    painter->setPen(kLightGrey);
    painter->drawText(QRect(right - timeWidth, inner.top(), timeWidth, inner.height()),
                      Qt::AlignRight | Qt::AlignVCenter, time);
    right -= timeWidth + 10;

    const bool described = !entry.description.isEmpty();
    // With neither a description nor a substitute text the row is complete here.
    if (!described && emptyDescription_.isEmpty()) return;
    const QFont font = pixelFont(option.font, 13);
    // In a very narrow row the parts on the right may pass the left edge; the clamp keeps the
    // width for eliding from going negative.
    const int width = std::max(0, right - inner.left());
    painter->setFont(font);
    // The substitute text is drawn in grey, which sets it apart from a real description.
    painter->setPen(described ? kDescription : kGrey);
    painter->drawText(QRect(inner.left(), inner.top(), width, inner.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(described ? entry.description : emptyDescription_,
                                                    Qt::ElideRight, width));
}
