#include "ui/ledger/expense_threshold_page.h"

#include "base/app_error.h"
#include "base/clock.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/service_result.h"
#include "core/threshold/threshold_sync.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kExpenseThresholdPageWhere = u"支出阈值设置页"_s;
const QString kExpenseThresholdPageOptionalFailure = u"阈值设置可选操作失败（已忽略）："_s;
const QColor kOverSpentText = AppColors::kExpenseRed;
const QColor kSpentText = AppColors::kSpentText;
const QColor kIconTint = AppColors::kIconTint;
const QColor kFieldBorder = AppColors::kFieldBorder;
const QColor kExpenseThresholdPageCardBorder = AppColors::kCardBorder;
constexpr int kRowHeight = 74;

// A reply the threshold screen reads: HTTP 200 with code 0, 200 or 1000.
bool answeredWithSuccess(const ServiceResult& reply) {
    if (!reply.answered() || reply.httpStatus != 200 || !reply.hasCode) return false;
    return reply.code == 0 || reply.code == 200 || reply.code == codes::kOk;
}

void logOptionalFailure(const QString& error) {
    Logger::logWarn(kExpenseThresholdPageOptionalFailure + error);
}

// The service's thresholds: a non-empty object of numbers; none for anything else.
QCoro::Task<std::optional<ExpenseThresholds>> fetchServiceThresholds(QString phone) {
    if (phone.isEmpty()) co_return std::nullopt;
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::thresholdListPath(phone));
    if (!answeredWithSuccess(reply) || !reply.data.is_object() || reply.data.empty()) co_return std::nullopt;
    co_return ExpenseThresholds::fromJson(reply.data);
}

// The user's own expense categories of the ledger (all own ledgers for "" and "全部"); none
// when the list could not be read.
QCoro::Task<std::optional<QStringList>> loadCustomExpenseCategories(QString phone, QString ledger) {
    if (phone.isEmpty()) co_return QStringList();
    QList<QPair<QString, QString>> query{{u"type"_s, u"expense"_s}};
    if (!ledger.isEmpty() && ledger != u"全部") query.append({u"ledger"_s, ledger});
    const ServiceResult reply = co_await callService(ServiceMethod::get, ApiConfig::categoryListPath(phone),
                                                     nullptr, {.query = query});
    if (!answeredWithSuccess(reply)) co_return std::nullopt;
    if (!reply.data.is_null() && !reply.data.is_array()) co_return std::nullopt;
    QStringList names;
    for (const Json& row : reply.data.is_array() ? reply.data : Json::array()) {
        const Json& isSystem = json::member(row, "is_system");
        if (!isSystem.is_null() && isSystem != Json(0) && isSystem != Json(false)) continue;
        const QString name = json::text(row, "name");
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    co_return names;
}

struct LoadedThresholds {
    ExpenseThresholds thresholds;
    std::optional<QStringList> custom;
};

// The service's map, else the account's local file, completed with the defaults and the custom
// categories.
QCoro::Task<LoadedThresholds> loadThresholds(QString phone, QString ledger) {
    std::optional<ExpenseThresholds> read = co_await fetchServiceThresholds(phone);
    if (!read) {
        try {
            read = co_await ThresholdSync::readLocal(phone);
        } catch (const std::exception& e) {
            logOptionalFailure(errorText(e));
        }
    }
    LoadedThresholds loaded;
    loaded.custom = co_await loadCustomExpenseCategories(phone, ledger);
    loaded.thresholds = completeExpenseThresholds(read.value_or(ExpenseThresholds()), loaded.custom);
    co_return loaded;
}

// This month's spending per category, over all of the user's records; none when it could not be
// read (a failure other than a refusal is logged).
QCoro::Task<std::optional<MonthlySpent>> loadMonthlySpent(QString phone, QDate today) {
    if (phone.isEmpty()) co_return std::nullopt;
    const auto [start, end] = expenseMonthBounds(today);
    const ServiceResult reply =
        co_await callService(ServiceMethod::get, ApiConfig::recordCategoryStatsPath(phone), nullptr,
                             {.query = QList<QPair<QString, QString>>{
                                  {u"start"_s, start}, {u"end"_s, end}, {u"type"_s, u"expense"_s}}});
    if (reply.isFailed() || reply.isUnreadable()) {
        logOptionalFailure(reply.error);
        co_return std::nullopt;
    }
    if (!answeredWithSuccess(reply)) co_return std::nullopt;
    try {
        if (!reply.data.is_null() && !reply.data.is_array()) throw FormatError(u"支出统计不是列表"_s);
        MonthlySpent spent;
        for (const Json& row : reply.data.is_array() ? reply.data : Json::array()) {
            const QString category = json::text(row, "category");
            if (category.isEmpty()) continue;
            const Json& total = json::member(row, "total");
            std::optional<Money> amount = total.is_null() ? Money() : std::optional<Money>();
            if (total.is_number()) amount = Money::fromJson(total);
            if (!amount) throw FormatError(u"支出统计的金额不是有效数字：%1"_s.arg(category));
            spent.insert(category, *amount);
        }
        co_return spent;
    } catch (const std::exception& e) {
        logOptionalFailure(errorText(e));
    }
    co_return std::nullopt;
}

// Writes the map to the account's file, then hands it to the upload line; goes on after the page
// has closed.
QCoro::Task<> saveThresholdValues(QString phone, ExpenseThresholds thresholds) {
    if (phone.isEmpty()) co_return;
    try {
        co_await ThresholdSync::writeLocal(phone, thresholds);
    } catch (const std::exception& e) {
        logOptionalFailure(errorText(e));
    }
    co_await ThresholdSync::upload(phone, std::move(thresholds));
}

QString yuanText(Money value) {
    return u"¥"_s + expenseThresholdWholeText(value);
}

QLabel* expenseThresholdPageTextLabel(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The parts of one row, laid out from both ends of its card.
struct RowGeometry {
    QRect card;
    QRect icon;
    QRect name;
    QRect spent;
    QRect field;
    QRect reset;
};

RowGeometry rowGeometry(const QRect& row) {
    RowGeometry g;
    g.card = row.adjusted(12, 4, -12, -4);
    const int middle = g.card.center().y();
    g.icon = QRect(g.card.left() + 10, middle - 16, 32, 32);
    g.reset = QRect(g.card.right() - 8 - 28, middle - 14, 28, 28);
    g.field = QRect(g.reset.left() - 6 - 78, middle - 18, 78, 36);
    g.spent = QRect(g.field.left() - 8 - 64, g.card.top() + 8, 64, g.card.height() - 16);
    const int nameLeft = g.icon.right() + 11;
    g.name =
        QRect(nameLeft, g.card.top() + 8, std::max(0, g.spent.left() - 8 - nameLeft), g.card.height() - 16);
    return g;
}

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The amount field's editor: "¥" at its left, the text centred, digits and one point only.
class ThresholdFieldEditor : public QLineEdit {
public:
    explicit ThresholdFieldEditor(QWidget* parent) : QLineEdit(parent) {
        setObjectName(u"expense_threshold_field"_s);
        setAlignment(Qt::AlignCenter);
        setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,12}(\\.\\d{0,6})?"_s), this));
        setTextMargins(10, 0, 0, 0);
        setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        auto* prefix = new QLabel(u"¥"_s, this);
        prefix->setObjectName(u"expenseThresholdFieldPrefix"_s);
        prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
        prefix->move(8, 0);
        prefix_ = prefix;
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        prefix_->setFixedHeight(height());
    }

private:
    QLabel* prefix_;
};

}  // namespace

// ---- ExpenseThresholdModel ----

void ExpenseThresholdModel::setContent(ExpenseThresholds thresholds,
                                       std::optional<QStringList> customCategories, MonthlySpent spent,
                                       QString monthLabel) {
    beginResetModel();
    thresholds_ = std::move(thresholds);
    custom_ = std::move(customCategories);
    spent_ = std::move(spent);
    monthLabel_ = std::move(monthLabel);
    rows_ = expenseThresholdRowOrder(thresholds_, spent_);
    fieldTexts_.clear();
    for (const auto& [category, value] : thresholds_.entries())
        fieldTexts_.insert(category, expenseThresholdWholeText(value));
    endResetModel();
}

QModelIndex ExpenseThresholdModel::indexOf(const QString& category) const {
    const qsizetype row = rows_.indexOf(category);
    return row < 0 ? QModelIndex() : index(int(row));
}

bool ExpenseThresholdModel::resetToDefault(const QModelIndex& index) {
    if (!index.isValid() || index.row() >= rows_.size()) return false;
    const QString category = rows_[index.row()];
    std::optional<Money> value = defaultExpenseThreshold(category);
    if (!value && custom_ && custom_->contains(category)) value = customExpenseThreshold();
    if (!value) return false;
    thresholds_.set(category, *value);
    fieldTexts_.insert(category, expenseThresholdWholeText(*value));
    emit dataChanged(index, index);
    emit thresholdChanged(category);
    return true;
}

int ExpenseThresholdModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ExpenseThresholdModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const QString& category = rows_[index.row()];
    const Money spent = spent_.value(category);
    const Money threshold = thresholds_.value(category).value_or(Money());
    switch (role) {
        case Qt::DisplayRole:
        case CategoryRole:
            return category;
        case IconRole:
            return expenseThresholdIcon(category);
        case CustomRole:
            return !defaultExpenseThreshold(category).has_value();
        case SpentRole:
            return spent.micros();
        case ThresholdRole:
            return threshold.micros();
        case OverRole:
            return spent > threshold;
        case Qt::EditRole:
        case FieldTextRole:
            return fieldTexts_.value(category);
        case SpentCaptionRole:
            return monthLabel_ + u"已支出"_s;
        default:
            return {};
    }
}

bool ExpenseThresholdModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rows_.size()) return false;
    const QString& category = rows_[index.row()];
    const QString text = value.toString();
    // A field that closes commits its text once more: nothing changed, nothing to save.
    if (fieldTexts_.value(category) == text) return true;
    fieldTexts_.insert(category, text);
    // Text that is not a threshold (cleared, a lone point) leaves the value as it was.
    const std::optional<Money> threshold = parseExpenseThresholdInput(text);
    if (!threshold) return false;
    thresholds_.set(category, *threshold);
    emit dataChanged(index, index);
    emit thresholdChanged(category);
    return true;
}

Qt::ItemFlags ExpenseThresholdModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// ---- ExpenseThresholdDelegate ----

QRect ExpenseThresholdDelegate::fieldRect(const QRect& row) {
    return rowGeometry(row).field;
}

QRect ExpenseThresholdDelegate::resetRect(const QRect& row) {
    return rowGeometry(row).reset;
}

void ExpenseThresholdDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const RowGeometry g = rowGeometry(option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    QPainterPath card;
    card.addRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter->fillPath(card, Qt::white);
    painter->setPen(QPen(kExpenseThresholdPageCardBorder, 1));
    painter->drawPath(card);

    painter->setPen(Qt::NoPen);
    painter->setBrush(kIconTint);
    painter->drawEllipse(g.icon);
    material_icons::paint(*painter, QRectF(g.icon).adjusted(7, 7, -7, -7),
                          index.data(ExpenseThresholdModel::IconRole).toString(), AppColors::kPrimary);

    const bool custom = index.data(ExpenseThresholdModel::CustomRole).toBool();
    const QString name = index.data(ExpenseThresholdModel::CategoryRole).toString();
    const QFont nameFont = sizedFont(option.font, 15, QFont::DemiBold);
    painter->setFont(nameFont);
    painter->setPen(AppColors::kText);
    const QString shownName = QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, g.name.width());
    if (custom) {
        const int half = g.name.height() / 2;
        painter->drawText(QRect(g.name.left(), g.name.top(), g.name.width(), half + 2),
                          Qt::AlignLeft | Qt::AlignBottom, shownName);
        painter->setFont(sizedFont(option.font, 11));
        painter->setPen(AppColors::kMutedText);
        painter->drawText(QRect(g.name.left(), g.name.top() + half + 3, g.name.width(), half - 3),
                          Qt::AlignLeft | Qt::AlignTop, u"自定义"_s);
    } else {
        painter->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, shownName);
    }

    const int half = g.spent.height() / 2;
    const Money spent = Money::fromMicros(index.data(ExpenseThresholdModel::SpentRole).toLongLong());
    painter->setFont(sizedFont(option.font, 15, QFont::DemiBold));
    painter->setPen(index.data(ExpenseThresholdModel::OverRole).toBool() ? kOverSpentText : kSpentText);
    painter->drawText(QRect(g.spent.left(), g.spent.top(), g.spent.width(), half + 2),
                      Qt::AlignRight | Qt::AlignBottom, yuanText(spent));
    painter->setFont(sizedFont(option.font, 11));
    painter->setPen(AppColors::kMutedText);
    painter->drawText(QRect(g.spent.left(), g.spent.top() + half + 3, g.spent.width(), half - 3),
                      Qt::AlignRight | Qt::AlignTop,
                      index.data(ExpenseThresholdModel::SpentCaptionRole).toString());

    QPainterPath field;
    field.addRoundedRect(QRectF(g.field).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter->fillPath(field, AppColors::kBackground);
    painter->setPen(QPen(kFieldBorder, 1));
    painter->drawPath(field);
    painter->setFont(sizedFont(option.font, 14));
    painter->setPen(AppColors::kMutedText);
    painter->drawText(g.field.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, u"¥"_s);
    painter->setPen(AppColors::kText);
    painter->drawText(g.field.adjusted(10, 0, 0, 0), Qt::AlignCenter,
                      index.data(ExpenseThresholdModel::FieldTextRole).toString());

    material_icons::paint(*painter, QRectF(g.reset).adjusted(5, 5, -5, -5), u"restart_alt"_s,
                          AppColors::kMutedText);
    painter->restore();
}

QSize ExpenseThresholdDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), kRowHeight);
}

QWidget* ExpenseThresholdDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                const QModelIndex&) const {
    auto* editor = new ThresholdFieldEditor(parent);
    // Every keystroke reaches the model, as the field's own controller would.
    connect(editor, &QLineEdit::textEdited, this,
            [this, editor] { emit const_cast<ExpenseThresholdDelegate*>(this)->commitData(editor); });
    return editor;
}

void ExpenseThresholdDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* field = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // The model echoes each keystroke back; rewriting the same text would move the cursor.
    if (field->text() != text) field->setText(text);
}

void ExpenseThresholdDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                            const QModelIndex& index) const {
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

void ExpenseThresholdDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                    const QModelIndex&) const {
    editor->setGeometry(fieldRect(option.rect));
}

bool ExpenseThresholdDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                         const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && resetRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"恢复默认"_s, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- ExpenseThresholdPage ----

ExpenseThresholdPage::ExpenseThresholdPage(const QString& phone, const QString& ledger, QWidget* parent)
    : QWidget(parent), phone_(phone), ledger_(ledger), model_(new ExpenseThresholdModel(this)) {
    setObjectName(u"expenseThresholdPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"支出阈值设置"_s));

    auto* content = new QWidget();
    content->setObjectName(u"expenseThresholdContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto* summaryRow = new QHBoxLayout();
    summaryRow->setContentsMargins(12, 0, 12, 0);
    summaryRow->addWidget(buildSummary());
    column->addLayout(summaryRow);

    list_ = new QListView();
    list_->setObjectName(u"expense_threshold_list"_s);
    list_->setModel(model_);
    list_->setItemDelegate(new ExpenseThresholdDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMouseTracking(true);
    // Clicks go through eventFilter; keys edit the current row, Tab moves to the next one.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    list_->viewport()->installEventFilter(this);
    column->addWidget(list_, 1);
    stack_ = new LoadStateStack(content, {.spinnerSize = 28});
    layout->addWidget(stack_, 1);

    connect(model_, &ExpenseThresholdModel::thresholdChanged, this, [this] {
        recalcTotal();
        saveThresholds();
    });
    recalcTotal();
    // Once the page stands on the navigator.
    QTimer::singleShot(0, this, [this] { spawn(loadData(), kExpenseThresholdPageWhere); });
}

bool ExpenseThresholdPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        // The view's own handling (hover) goes on; only the cursor is set here.
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(pos);
        const bool onReset =
            index.isValid() && ExpenseThresholdDelegate::resetRect(list_->visualRect(index)).contains(pos);
        list_->viewport()->setCursor(onReset ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint pos = mouse->position().toPoint();
    const QModelIndex index = list_->indexAt(pos);
    if (mouse->button() != Qt::LeftButton || !index.isValid()) return false;
    // The view ignores clicks on a row whose field is open; these are taken here first.
    if (type == QEvent::MouseButtonRelease) {
        if (ExpenseThresholdDelegate::resetRect(list_->visualRect(index)).contains(pos)) {
            model_->resetToDefault(index);
        } else if (!list_->indexWidget(index)) {
            list_->setCurrentIndex(index);
            list_->edit(index);
        }
    }
    return true;
}

QWidget* ExpenseThresholdPage::buildSummary() {
    auto* summary = new QFrame();
    summary->setObjectName(u"expenseThresholdSummary"_s);
    auto* row = new QHBoxLayout(summary);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    auto* wallet = new QLabel();
    wallet->setObjectName(u"expenseThresholdWallet"_s);
    wallet->setPixmap(material_icons::icon("account_balance_wallet"_L1, Qt::white).pixmap(30, 30));
    wallet->setFixedSize(30, 30);
    row->addWidget(wallet, 0, Qt::AlignVCenter);

    auto figure = [](QLabel*& caption, QLabel*& amount, const QString& captionName, const QString& amountName,
                     Qt::Alignment alignment) {
        auto* box = new QVBoxLayout();
        box->setSpacing(2);
        caption = expenseThresholdPageTextLabel(QString(), captionName);
        amount = expenseThresholdPageTextLabel(QString(), amountName);
        caption->setAlignment(alignment);
        amount->setAlignment(alignment);
        box->addWidget(caption);
        box->addWidget(amount);
        return box;
    };
    row->addLayout(figure(totalThresholdCaption_, totalThreshold_, u"expenseThresholdTotalCaption"_s,
                          u"expenseThresholdTotal"_s, Qt::AlignLeft),
                   1);
    row->addLayout(figure(totalSpentCaption_, totalSpent_, u"expenseThresholdSpentCaption"_s,
                          u"expenseThresholdSpent"_s, Qt::AlignRight),
                   1);
    return summary;
}

void ExpenseThresholdPage::recalcTotal() {
    const QString month = expenseMonthLabel(Clock::instance().now().date());
    totalThresholdCaption_->setText(month + u"总预算"_s);
    totalSpentCaption_->setText(month + u"已支出"_s);
    const Money threshold = model_->totalThreshold();
    const Money spent = model_->totalSpent();
    totalThreshold_->setText(yuanText(threshold));
    totalSpent_->setText(yuanText(spent));
    const bool over = spent > threshold;
    if (totalSpent_->property("over").toBool() != over) {
        totalSpent_->setProperty("over", over);
        totalSpent_->style()->unpolish(totalSpent_);
        totalSpent_->style()->polish(totalSpent_);
    }
}

void ExpenseThresholdPage::saveThresholds() {
    spawn(saveThresholdValues(phone_, model_->thresholds()), kExpenseThresholdPageWhere);
}

QCoro::Task<> ExpenseThresholdPage::loadData() {
    const PageGuard page = guardPage(this);
    const QDate today = Clock::instance().now().date();
    // Both loads run at once; neither touches the page, which is checked once both have ended.
    QCoro::Task<LoadedThresholds> thresholds = loadThresholds(phone_, ledger_);
    QCoro::Task<std::optional<MonthlySpent>> spent = loadMonthlySpent(phone_, today);
    LoadedThresholds loaded = co_await std::move(thresholds);
    std::optional<MonthlySpent> monthSpent = co_await std::move(spent);
    page.check();
    model_->setContent(std::move(loaded.thresholds), std::move(loaded.custom),
                       monthSpent.value_or(MonthlySpent()), expenseMonthLabel(today));
    loading_ = false;
    stack_->showContent();
    recalcTotal();
}
