/*
 * Shows one ledger's chart of subjects as an indented list and turns clicks on its rows into
 * changes of the chart. The chart object holds the data: the model reads it live, the delegate
 * measures and paints what the model answers, and one rectangle function serves painting, tooltips
 * and clicks alike. Clicks arrive through an event filter on the list's viewport and start
 * coroutines that ask the user, send the change and report by toast. An index into the subjects
 * may go stale across an await, so the coroutines first copy the subject, its code or the whole
 * list.
 */
#include "ui/acct/subjects/acct_subject_page.h"

#include "base/spawn.h"
#include "core/acct/subjects/acct_subject_codes.h"
#include "core/acct/subjects/acct_subject_editors.h"
#include "ui/acct/acct_page_parts.h"
#include "ui/acct/subjects/acct_subject_editors.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractListModel>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QString kAcctSubjectPageWhere = QStringLiteral("会计科目页");

using AcctSubjectPageRole = AcctSubjectPage::Role;
constexpr int kLinesRole = AcctSubjectPageRole::kLinesRole;
constexpr int kTonesRole = AcctSubjectPageRole::kTonesRole;
constexpr int kLevelRole = AcctSubjectPageRole::kLevelRole;
constexpr int kActiveRole = AcctSubjectPageRole::kActiveRole;
constexpr int kAddRole = AcctSubjectPageRole::kAddRole;

constexpr int kAcctSubjectPagePadding = 12;
constexpr int kAcctSubjectPageLineGap = 4;
constexpr int kMenuSize = 28;
constexpr int kDisableWidth = 48;
// Width kept free to the right of the text: 28 + 48 + 20 = 96 pixels. The 20 are the gaps that
// acctSubjectPageRectsOf() leaves, 8 at the right edge, 4 between the buttons and 8 before them,
// so a change there has to be made here too.
constexpr int kTrailing = kMenuSize + kDisableWidth + 20;
constexpr int kAcctSubjectPageAddRowHeight = 52;

// The last three tones share the muted colour returned after the switch. Listing them without a
// default lets a compiler that checks enum switches point out a tone added later.
QColor acctSubjectPageToneColour(AcctChartRowLine::Tone tone) {
    using Tone = AcctChartRowLine::Tone;
    switch (tone) {
        case Tone::reportLine:
            return AppColors::kBlueGrey;
        case Tone::fallbackReportLine:
            return AppColors::kWarningOrange;
        case Tone::missingDescription:
            return AppColors::kDisabledGrey;
        case Tone::deleteBlocked:
            return AppColors::kError;
        case Tone::secondary:
        case Tone::description:
        case Tone::deleteAllowed:
            break;
    }
    return AppColors::kMutedText;
}

// Where the parts of a subject row lie.
struct AcctSubjectPageRowRects {
    QRect text;
    QRect menu;
    QRect disable;
};

// Splits a row into text, menu and disable areas for measuring, painting, tooltips and clicks, so
// that what is drawn is also what reacts. The buttons are placed from the right edge and the text
// takes what is left after the level's indent. In a row 320 wide that starts at 0, right() is 319;
// at level 2 the text starts at 36 and is 319 - 96 - 36 = 187 wide.
AcctSubjectPageRowRects acctSubjectPageRectsOf(const QRect& row, int level) {
    AcctSubjectPageRowRects r;
    const int left = row.left() + AcctSubjectPage::indentOf(level);
    // The indent grows with the level, so the width has a floor of 40 and cannot turn negative. In
    // a row 320 wide, level 9 still gets 47, while level 10 would get 27 and is raised to 40.
    r.text = QRect(left, row.top() + kAcctSubjectPagePadding, std::max(40, row.right() - kTrailing - left),
                   row.height() - 2 * kAcctSubjectPagePadding);
    r.menu = QRect(row.right() - 8 - kMenuSize, row.center().y() - kMenuSize / 2, kMenuSize, kMenuSize);
    r.disable = QRect(r.menu.left() - 4 - kDisableWidth, row.center().y() - 13, kDisableWidth, 26);
    return r;
}

}  // namespace

// The subjects in tree order, then the add row while there are subjects and the editors are there.
class AcctSubjectListModel : public QAbstractListModel {
public:
    AcctSubjectListModel(AcctSubjectChart& chart, bool addRow, QObject* parent)
        : QAbstractListModel(parent), chart_(chart), addRow_(addRow) {}

    // The model keeps no copy of the rows, so nothing happens between the two calls. The reset
    // makes the view ask again for row count, texts and heights; without it the view would go on
    // with the old layout after the chart changed.
    void reload() {
        beginResetModel();
        endResetModel();
    }
    // While the chart is loading the list counts as empty, whatever subjects the chart still
    // holds. This takes the add row away as well.
    int subjectRows() const { return chart_.isLoading() ? 0 : int(chart_.treeOrder().size()); }
    // Translates a row in tree order into an index into subjects(). A row past the end, the add
    // row included, gives -1, and openRowMenu() and disableRow() stop on it.
    int indexOfRow(int row) const { return chart_.treeOrder().value(row, -1); }

    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid()) return 0;
        const int rows = subjectRows();
        // With the add row switched on, 12 subjects make 13 rows, but no subjects make 0: an empty
        // chart does not show a lone add row.
        return rows + (rows > 0 && addRow_ ? 1 : 0);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // A row past the subjects is the add row. It has no level, lines or title, so code that
        // reads a row tests kAddRole before it uses the other roles.
        if (index.row() >= subjectRows()) {
            if (role == kAddRole) return true;
            if (role == Qt::ToolTipRole) return QStringLiteral("新增会计科目");
            return {};
        }
        const int i = indexOfRow(index.row());
        const AcctChartSubject& s = chart_.subjects()[i];
        switch (role) {
            case Qt::DisplayRole:
                return acctChartLabel(s);
            case kLinesRole: {
                QStringList texts;
                for (const AcctChartRowLine& line :
                     acctChartRowLines(chart_.subjects(), i, chart_.mappedCodes()))
                    texts.append(line.text);
                return texts;
            }
            // Built by the same call as kLinesRole, so tone n belongs to line n; paint() pairs the
            // two lists by position.
            case kTonesRole: {
                QVariantList tones;
                for (const AcctChartRowLine& line :
                     acctChartRowLines(chart_.subjects(), i, chart_.mappedCodes()))
                    tones.append(int(line.tone));
                return tones;
            }
            case kLevelRole:
                return s.level;
            case kActiveRole:
                return s.isActive;
            case kAddRole:
                return false;
            default:
                return {};
        }
    }

private:
    AcctSubjectChart& chart_;
    bool addRow_;
};

namespace {

// Measures and paints the rows. sizeHint() and paint() have to add up the same paddings, gaps,
// fonts and wrapped heights, or lines would be cut off or leave holes, so a change to one belongs
// in the other as well.
class AcctSubjectRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(kAddRole).toBool()) return {option.rect.width(), kAcctSubjectPageAddRowHeight};
        // The rows are as wide as the view: measure the text at the width it is painted in.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int rowWidth = view ? view->viewport()->width() : option.rect.width();
        // Only the text width is taken from this trial rectangle, so its height of 100 has no
        // effect. The lower bound of 320 keeps a view that has no real size yet from wrapping its
        // texts at the 40 pixel floor and asking for very tall rows.
        const int width =
            acctSubjectPageRectsOf(QRect(0, 0, std::max(rowWidth, 320), 100), index.data(kLevelRole).toInt())
                .text.width();
        // Both paddings and the wrapped title; each line below then adds its gap and its own
        // wrapped height. A title 20 high with two lines of 16 gives 24 + 20 + 2 * (4 + 16) = 84.
        int height =
            2 * kAcctSubjectPagePadding + acct_parts::wrappedHeight(acct_parts::pixelFont(15, true), width,
                                                                    index.data(Qt::DisplayRole).toString());
        for (const QString& line : index.data(kLinesRole).toStringList())
            height +=
                kAcctSubjectPageLineGap + acct_parts::wrappedHeight(acct_parts::pixelFont(12), width, line);
        // The floor is 28 + 2 * 12 = 52, so the menu button fits between the paddings even beside
        // a single short line.
        return {option.rect.width(), std::max(height, kMenuSize + 2 * kAcctSubjectPagePadding)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Pen, brush and font change several times below. Both ways out, the early return of the
        // add row included, need the matching restore(), or the next row would start with the
        // settings of this one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillRect(option.rect, Qt::white);
        painter->setPen(AppColors::kCardBorder);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        // The add row is finished here, before any level or text is read: a circle of 28 pixels
        // around a plus whose arms reach 7 pixels from the centre.
        if (index.data(kAddRole).toBool()) {
            const QRect circle(option.rect.center().x() - 14, option.rect.center().y() - 14, 28, 28);
            painter->setPen(QPen(AppColors::kTeal, 1.5));
            painter->drawEllipse(circle);
            painter->drawLine(circle.center().x() - 7, circle.center().y(), circle.center().x() + 7,
                              circle.center().y());
            painter->drawLine(circle.center().x(), circle.center().y() - 7, circle.center().x(),
                              circle.center().y() + 7);
            painter->restore();
            return;
        }
        const AcctSubjectPageRowRects r = acctSubjectPageRectsOf(option.rect, index.data(kLevelRole).toInt());
        int y = r.text.top();
        const QString title = index.data(Qt::DisplayRole).toString();
        painter->setFont(acct_parts::pixelFont(15, true));
        painter->setPen(AppColors::kText);
        // Measured with the font and width used for drawing. Moving y down by this height follows
        // the same sum that sizeHint() added up, which is why the last line ends inside the row.
        const int titleHeight =
            acct_parts::wrappedHeight(acct_parts::pixelFont(15, true), r.text.width(), title);
        painter->drawText(QRect(r.text.left(), y, r.text.width(), titleHeight), Qt::TextWordWrap, title);
        y += titleHeight;
        const QStringList lines = index.data(kLinesRole).toStringList();
        const QVariantList tones = index.data(kTonesRole).toList();
        painter->setFont(acct_parts::pixelFont(12));
        for (int n = 0; n < lines.size(); ++n) {
            y += kAcctSubjectPageLineGap;
            const int h = acct_parts::wrappedHeight(acct_parts::pixelFont(12), r.text.width(), lines[n]);
            painter->setPen(acctSubjectPageToneColour(AcctChartRowLine::Tone(tones.value(n).toInt())));
            painter->drawText(QRect(r.text.left(), y, r.text.width(), h), Qt::TextWordWrap, lines[n]);
            y += h;
        }
        // The menu button: three dots.
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::kMutedText);
        // The dots sit 6 pixels above, on and 6 pixels below the button's centre, each with a
        // radius of 2.
        for (int d = -1; d <= 1; ++d)
            painter->drawEllipse(QPointF(r.menu.center().x(), r.menu.center().y() + 6 * d), 2, 2);
        // Without this the outline drawn next would be filled with the grey of the dots.
        painter->setBrush(Qt::NoBrush);
        const bool active = index.data(kActiveRole).toBool();
        painter->setFont(acct_parts::pixelFont(12));
        // eventFilter() tests the same role, so the grey text of a disabled subject does not react
        // to clicks. Enabling it again goes through the row menu.
        if (active) {
            painter->setPen(QPen(AppColors::kTeal, 1));
            painter->drawRoundedRect(r.disable.adjusted(0, 0, -1, -1), 13, 13);
            painter->drawText(r.disable, Qt::AlignCenter, QStringLiteral("停用"));
        } else {
            painter->setPen(AppColors::kHintGrey);
            painter->drawText(r.disable, Qt::AlignCenter, QStringLiteral("已停用"));
        }
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        // The menu button is painted and not a widget, so its tooltip has to be found by position.
        // Elsewhere the base class asks the model for Qt::ToolTipRole, which is how the add row
        // gets its text.
        if (!index.data(kAddRole).toBool() &&
            acctSubjectPageRectsOf(option.rect, index.data(kLevelRole).toInt()).menu.contains(event->pos())) {
            QToolTip::showText(event->globalPos(), QStringLiteral("更多操作"), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
};

}  // namespace

AcctSubjectPage::AcctSubjectPage(QString phone, qint64 ledgerId, QWidget* parent)
    : QWidget(parent), chart_(new AcctSubjectChart(std::move(phone), ledgerId, this)) {
    setObjectName(QStringLiteral("acctSubjectPage"));
    // One object for the life of the page, refilled before an add dialog opens. The dialog
    // functions take their own shared pointer, so the texts stay valid even if the page goes
    // first.
    texts_ = std::make_shared<AcctSubjectTexts>();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(QStringLiteral("会计科目")));

    // The model keeps a reference to the chart, which the initialiser list has already created. It
    // takes the answer about the editors once, so a later change of that answer would not reach
    // the add row.
    model_ = new AcctSubjectListModel(*chart_, editorsAvailable(), this);
    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("acctSubjectList"));
    list_->setModel(model_);
    list_->setItemDelegate(new AcctSubjectRowDelegate(list_));
    // Wrapping makes the row heights depend on the view's width, so the list has to lay itself out
    // again on a resize and may not assume equal heights.
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(false);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    // A scroll area receives its mouse events on the viewport, so the filter belongs there and not
    // on the list. The positions are then in the same coordinates as indexAt() and visualRect().
    list_->viewport()->installEventFilter(this);

    // A failed read has one text in the place of the rows, like an empty chart: nothing to retry
    // but the page.
    state_ = new LoadStateStack(list_, {.retryText = QString(),
                                        .emptyText = QStringLiteral("暂无科目数据"),
                                        .failedKey = QStringLiteral("acctSubjectFailed"),
                                        .emptyKey = QStringLiteral("acctSubjectEmpty")});
    layout->addWidget(state_, 1);

    // render() uses the model and the state stack, so both have to exist before the signal is
    // connected. The direct call gives the page a defined state before load() reports anything.
    connect(chart_, &AcctSubjectChart::changed, this, &AcctSubjectPage::render);
    render();
    spawn(chart_->load(), kAcctSubjectPageWhere);
}

AcctSubjectPage::~AcctSubjectPage() = default;

// Gate for what needs the editor dialogs: the add row, the menu entries and openAddSubject().
bool AcctSubjectPage::editorsAvailable() const {
    return true;
}

int AcctSubjectPage::subjectRowCount() const {
    return model_->subjectRows();
}

int AcctSubjectPage::subjectIndexOfRow(int row) const {
    return model_->indexOfRow(row);
}

// Runs at each change the chart signals. The model is reset first, so that the rows already match
// the chart when the stack decides what to show from the loading flag, the error text and whether
// there are subjects.
void AcctSubjectPage::render() {
    model_->reload();
    state_->showFor(chart_->isLoading(), QString(), !chart_->subjects().isEmpty(), chart_->errorText());
}

// Compares left button releases with the rectangles the delegate paints. Returning true ends the
// event here; other buttons and positions outside the rows return false and are left to the list.
bool AcctSubjectPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = list_->indexAt(pos);
        if (!index.isValid()) return false;
        if (index.data(kAddRole).toBool()) {
            openAddSubject();
            return true;
        }
        const AcctSubjectPageRowRects r =
            acctSubjectPageRectsOf(list_->visualRect(index), index.data(kLevelRole).toInt());
        if (r.menu.contains(pos)) {
            openRowMenu(index.row());
            return true;
        }
        if (r.disable.contains(pos) && index.data(kActiveRole).toBool()) {
            disableRow(index.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AcctSubjectPage::openRowMenu(int row) {
    const int index = subjectIndexOfRow(row);
    if (index < 0) return;
    // The rectangle is in viewport coordinates, which fits the viewport that runMenu() hands to
    // showPopupMenu().
    const QRect menu =
        acctSubjectPageRectsOf(list_->visualRect(model_->index(row)), chart_->subjects()[index].level).menu;
    spawn(runMenu(index, menu), kAcctSubjectPageWhere);
}

QCoro::Task<> AcctSubjectPage::runMenu(int index, QRect anchor) {
    const PageGuard page = guardPage(this);
    QList<PopupMenuEntry> entries;
    for (const AcctChartMenuEntry& entry :
         acctChartMenuEntries(chart_->subjects(), index, editorsAvailable())) {
        entries.append({.value = entry.value,
                        .label = entry.label,
                        .destructive = entry.destructive,
                        .objectName = QStringLiteral("acctSubjectMenu_") + entry.value});
    }
    if (entries.isEmpty()) co_return;
    // The subject is found again by code: the chart may have been read again while the menu was up.
    const QString code = chart_->subjects()[index].code;
    const std::optional<QString> chosen = co_await page(showPopupMenu(list_->viewport(), anchor, entries));
    if (!chosen) co_return;
    // -1 means that the subject is gone, and the choice is then dropped. If the subject was at
    // index 3 and a reload put a new one before it, the loop finds it at 4.
    int now = -1;
    for (int i = 0; i < chart_->subjects().size(); ++i) {
        if (chart_->subjects()[i].code == code) now = i;
    }
    if (now < 0) co_return;
    // Nothing is awaited between the search and these calls, so the index still fits the chart.
    // The called methods copy what they need before their own first wait.
    if (*chosen == u"enable") {
        co_await saveFields(acctChartActiveSave(chart_->subjects()[now], true));
    } else if (*chosen == u"delete") {
        co_await deleteChain(now);
    } else if (*chosen == u"child") {
        co_await addChild(now);
    } else if (*chosen == u"pairing") {
        co_await editPairing(now);
    }
}

void AcctSubjectPage::disableRow(int row) {
    const int index = subjectIndexOfRow(row);
    if (index < 0) return;
    const AcctChartSubject& subject = chart_->subjects()[index];
    // With a reason to refuse, nothing is sent. Otherwise the fields are built from the reference
    // before the task starts to wait, so a later reload cannot change what is being saved.
    if (const auto refusal = acctChartDisableRefusal(subject, chart_->mappedCodes())) {
        showAppToast(this, *refusal);
        return;
    }
    spawn(saveFields(acctChartActiveSave(subject, false)), kAcctSubjectPageWhere);
}

// Common end of enabling, disabling and both add dialogs. The toast comes before the reload, so
// the user has the answer without waiting for the chart; after a refusal the chart is not read
// again here.
QCoro::Task<> AcctSubjectPage::saveFields(AcctSubjectSave fields) {
    const PageGuard page = guardPage(this);
    const AcctSubjectOutcome result = co_await page(chart_->saveSubject(std::move(fields)));
    showAppToast(this, result.success ? QStringLiteral("已保存") : result.message);
    if (result.success) co_await page(chart_->load());
}

QCoro::Task<> AcctSubjectPage::deleteChain(int index) {
    const PageGuard page = guardPage(this);
    // A copy, because the question, the deletion order and the closing text all rely on positions
    // in one unchanged list, while the chart may change during the dialog or between deletions.
    const AcctChartSubjects subjects = chart_->subjects();
    if (const auto refusal = acctChartDeleteRefusal(subjects, index, chart_->mappedCodes())) {
        showAppToast(this, *refusal);
        co_return;
    }
    const bool yes =
        co_await page(showConfirmDialog(this, {.title = QStringLiteral("删除会计科目"),
                                               .message = acctChartDeleteQuestion(subjects, index),
                                               .confirmText = QStringLiteral("确认删除"),
                                               .cancelText = QStringLiteral("取消"),
                                               .destructive = true}));
    if (!yes) co_return;
    // Each deletion is awaited before the next is sent. If the second of three is refused, the
    // first is already gone and the third is not tried.
    for (int i : acctChartDeletionOrder(subjects, index)) {
        const AcctSubjectOutcome result = co_await page(chart_->deleteSubject(subjects[i].code));
        if (!result.success) {
            // What went before the refusal stays deleted: the chart read again shows it.
            showAppToast(this, result.message);
            co_await page(chart_->load());
            co_return;
        }
    }
    // Reached once each deletion has succeeded. The text is made from the copy, in which the
    // deleted subjects are still present.
    showAppToast(this, acctChartDeletedText(subjects, index));
    co_await page(chart_->load());
}

void AcctSubjectPage::openAddSubject() {
    if (editorsAvailable()) spawn(addTopLevel(), kAcctSubjectPageWhere);
}

QCoro::Task<> AcctSubjectPage::addTopLevel() {
    const PageGuard page = guardPage(this);
    const AcctChartSubjects subjects = chart_->subjects();
    *texts_ = {acctSuggestedTopLevelCode(QStringLiteral("ASSET"), acctChartExistingCodes(subjects),
                                         acctChartIsSimpleBook(subjects)),
               QString(), QString()};
    const std::optional<AcctSubjectSave> fields =
        co_await page(showAcctNewSubjectDialog(this, subjects, texts_));
    if (fields) co_await saveFields(*fields);
}

QCoro::Task<> AcctSubjectPage::addChild(int index) {
    const PageGuard page = guardPage(this);
    const AcctChartSubject parent = chart_->subjects()[index];
    // Holds either the reason for a refusal or the plan. Past the refusal branch the variant is
    // taken to hold an AcctChildPlan; a further alternative would make std::get throw.
    const auto planned = acctPlanChild(chart_->subjects(), parent, chart_->mappedCodes());
    if (const QString* refusal = std::get_if<QString>(&planned)) {
        showAppToast(this, *refusal);
        co_return;
    }
    // The shared code text is left alone, since the code of the sub-subject travels in the plan.
    texts_->name.clear();
    texts_->content.clear();
    const std::optional<AcctSubjectSave> fields =
        co_await page(showAcctChildSubjectDialog(this, parent, std::get<AcctChildPlan>(planned), texts_));
    if (fields) co_await saveFields(*fields);
}

QCoro::Task<> AcctSubjectPage::editPairing(int index) {
    const PageGuard page = guardPage(this);
    const AcctChartSubject subject = chart_->subjects()[index];
    // The candidates come as positions, so they are turned into subjects before the wait, while
    // they still fit the chart.
    AcctChartSubjects candidates;
    for (int i : acctPairingCandidates(chart_->subjects(), subject.code))
        candidates.append(chart_->subjects()[i]);
    // A subject without a stored pairing opens the dialog with two empty lists.
    const std::optional<AcctSubjectPairing> pairing = chart_->pairing(subject.code);
    const auto chosen = co_await page(
        showAcctPairingDialog(this, subject, candidates, pairing ? pairing->debitPartners : QStringList(),
                              pairing ? pairing->creditPartners : QStringList()));
    if (!chosen) co_return;
    // first holds the debit partners and second the credit partners. Both have the same type, so
    // swapping them would still compile and save the pairing the wrong way round.
    const AcctSubjectOutcome result =
        co_await page(chart_->savePairing(subject.code, chosen->first, chosen->second));
    if (!result.success) {
        showAppToast(this, result.message);
        co_return;
    }
    showAppToast(this,
                 QStringLiteral("已保存「") + acctChartLabel(subject) + QStringLiteral("」的可搭配科目"));
}
