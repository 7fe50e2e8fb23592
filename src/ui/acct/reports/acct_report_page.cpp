#include "ui/acct/acct_page_parts.h"
#include "ui/acct/reports/acct_report_page.h"

#include "base/clock.h"
#include "base/spawn.h"
#include "core/acct/reports/acct_report.h"
#include "ui/acct/close/acct_close_card.h"
#include "ui/acct/reports/acct_loss_compensation_guide_dialog.h"
#include "ui/acct/subjects/acct_controls.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kBasicNote =
    u"本表按第三档账册汇总：账册里的「支出」合计进营业费用、「收入」合计进营业收入，两者之差就是本年经营所得（依据 17号令第六条、第十条第二款）。该档不设会计科目，所以年末资产、负债与业主权益没有核算口径，相应栏目不填列。"_s;
const QString kSnapshotLine = u"本期间已结账，下表为该月结账时生成的快照数据"_s;

QFrame* acctReportPageLine(int height, const QColor& color, const QString& name = QString()) {
    auto* bar = new QFrame();
    bar->setFixedHeight(height);
    // The caller's colour (thin or section line).
    bar->setStyleSheet(u"background: %1; border: none;"_s.arg(color.name()));
    if (!name.isEmpty()) bar->setObjectName(name);
    return bar;
}

// A line with an icon in front: the scope notice, the snapshot line and the unclassified notice.
QWidget* noticeRow(const QString& icon, const QString& text, const QColor& color, const QString& name) {
    auto* row = new QWidget();
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(6);
    auto* mark = new QLabel();
    mark->setPixmap(material_icons::icon(icon, color).pixmap(16, 16));
    layout->addWidget(mark, 0, Qt::AlignTop);
    layout->addWidget(acct_parts::label(text, u"font-size: 12px; color: %1;"_s.arg(color.name())), 1);
    return row;
}

void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
}

// A text cut after two lines, the second ending in an ellipsis when more would follow.
class TwoLineCell : public QWidget {
public:
    TwoLineCell(QString text, Qt::Alignment align, bool header)
        : text_(std::move(text)), align_(align) {
        QFont f = font();
        f.setPixelSize(13);
        if (header) f.setWeight(QFont::DemiBold);
        setFont(f);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    const QString& text() const { return text_; }
    QSize sizeHint() const override { return {60, heightFor(std::max(width(), 60))}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(AppColors::kText);
        const QStringList lines = layoutLines(width());
        const QFontMetrics metrics(font());
        int y = (height() - int(lines.size()) * metrics.height()) / 2;
        for (const QString& text : lines) {
            painter.drawText(QRect(0, y, width(), metrics.height()), int(align_ | Qt::AlignVCenter), text);
            y += metrics.height();
        }
    }

private:
    int heightFor(int w) const { return std::max(1, int(layoutLines(w).size())) * QFontMetrics(font()).height() + 8; }
    QStringList layoutLines(int w) const {
        QStringList out;
        if (text_.isEmpty() || w <= 0) return out;
        QTextLayout layout(text_, font());
        layout.beginLayout();
        while (true) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid()) break;
            textLine.setLineWidth(w);
            if (out.size() == 1) {
                out.append(QFontMetrics(font()).elidedText(text_.mid(textLine.textStart()), Qt::ElideRight, w));
                break;
            }
            out.append(text_.mid(textLine.textStart(), textLine.textLength()));
        }
        layout.endLayout();
        return out;
    }
    QString text_;
    Qt::Alignment align_;
};

// Four cells in the ratio 3 : 2 : 3 : 2.
QWidget* balanceSheetRow(const QStringList& cells, bool header, const QString& name) {
    auto* row = new QWidget();
    row->setObjectName(name);
    // Only the header and totals rows are tinted.
    if (header) row->setStyleSheet(u"background: %1;"_s.arg(AppColors::kTileFill.name()));
    row->setAttribute(Qt::WA_StyledBackground, header);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(8);
    const int stretches[] = {3, 2, 3, 2};
    for (int i = 0; i < 4; ++i) {
        auto* cell = new TwoLineCell(cells.value(i), i % 2 ? Qt::AlignRight : Qt::AlignLeft, header);
        cell->setObjectName(u"cell_%1"_s.arg(i));
        cell->setAccessibleName(cells.value(i));
        layout->addWidget(cell, stretches[i]);
    }
    return row;
}

QStringList sheetCells(const std::optional<AcctReportRow>& row) {
    if (!row) return {QString(), QString()};
    return {row->cellTitle, row->amountText};
}

}  // namespace

// "报表附注项（亏损弥补）": the year's two inputs; both income tabs show one, over one state.
class AcctReportInputsCard : public QFrame {
public:
    AcctReportInputsCard(std::function<void()> help, std::function<void()> save,
                         std::function<void(QString, QString)> edited) {
        setObjectName(u"acct_report_inputs_card"_s);
        setAttribute(Qt::WA_StyledBackground, true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->setSpacing(8);
        auto* header = new QHBoxLayout();
        header->setSpacing(4);
        header->addWidget(
            acct_parts::label(u"报表附注项（亏损弥补）"_s, u"font-size: 14px; font-weight: 600;"_s));
        auto* helpButton = new QToolButton();
        helpButton->setObjectName(u"acct_report_inputs_help"_s);
        helpButton->setToolTip(u"这两项怎么填（含义、来源与获取办法）"_s);
        helpButton->setIcon(material_icons::icon(u"help_outline"_s, AppColors::kTeal));
        helpButton->setAutoRaise(true);
        helpButton->setCursor(Qt::PointingHandCursor);
        QObject::connect(helpButton, &QToolButton::clicked, this, [help] { help(); });
        header->addWidget(helpButton);
        header->addStretch(1);
        locked_ = acct_parts::label(u"本年度已完成年末结转，不可修改"_s,
                                    u"font-size: 12px; color: %1;"_s.arg(AppColors::kError.name()));
        locked_->setObjectName(u"acct_report_inputs_locked"_s);
        header->addWidget(locked_);
        save_ = new QPushButton(u"保存"_s);
        save_->setObjectName(u"acct_report_inputs_save"_s);
        save_->setFlat(true);
        save_->setCursor(Qt::PointingHandCursor);
        QObject::connect(save_, &QPushButton::clicked, this, [save] { save(); });
        header->addWidget(save_);
        layout->addLayout(header);

        auto* fields = new QHBoxLayout();
        fields->setSpacing(12);
        const auto field = [&](const QString& label, const QString& name) {
            auto* box = new QVBoxLayout();
            box->setSpacing(4);
            box->addWidget(
                acct_parts::label(label, u"font-size: 12px; color: %1;"_s.arg(AppColors::kMutedText.name())));
            auto* edit = new QLineEdit();
            edit->setObjectName(name);
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            box->addWidget(edit);
            fields->addLayout(box, 1);
            return edit;
        };
        loss_ = field(u"应弥补的以前年度亏损（元）"_s, u"acct_report_inputs_loss"_s);
        overdue_ = field(u"转入逾期亏损（元）"_s, u"acct_report_inputs_overdue"_s);
        layout->addLayout(fields);
        const auto typed = [this, edited] { edited(loss_->text(), overdue_->text()); };
        QObject::connect(loss_, &QLineEdit::textEdited, this, typed);
        QObject::connect(overdue_, &QLineEdit::textEdited, this, typed);
        error_ = acct_parts::label(QString(), u"font-size: 11px; color: %1;"_s.arg(AppColors::kError.name()));
        error_->setObjectName(u"acct_report_inputs_error"_s);
        layout->addWidget(error_);
    }

    void show(const AcctReportController& reports) {
        const bool enabled = reports.inputsLoaded() && !reports.yearClosed() && !reports.saving();
        locked_->setVisible(reports.yearClosed());
        save_->setVisible(!reports.yearClosed());
        save_->setText(reports.saving() ? u"保存中…"_s : u"保存"_s);
        save_->setEnabled(enabled);
        loss_->setEnabled(enabled);
        overdue_->setEnabled(enabled);
        error_->setText(reports.inputsError());
        error_->setVisible(!reports.inputsError().isEmpty());
    }
    void setTexts(const QString& loss, const QString& overdue) {
        if (loss_->text() != loss) loss_->setText(loss);
        if (overdue_->text() != overdue) overdue_->setText(overdue);
    }

private:
    QLabel* locked_;
    QPushButton* save_;
    QLineEdit* loss_;
    QLineEdit* overdue_;
    QLabel* error_;
};

struct AcctReportPage::TabParts {
    QWidget* page = nullptr;
    QLabel* scope = nullptr;
    QVBoxLayout* dynamic = nullptr;
    // What the dynamic part shows now, so a render that changes nothing keeps the widgets.
    QString shown;
};

AcctReportPage::AcctReportPage(QString phone, qint64 ledgerId, QString bookType, QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"acctReportPage"_s);
    const QDate today = Clock::instance().now().date();
    reports_ = new AcctReportController(std::move(phone), ledgerId, std::move(bookType), today.year(), today.month(),
                                        this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(u"报表与月末结账"_s));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(u"acct_report_tabs"_s);
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    for (const QString& type : reports_->types()) tabs_->addTab(acctReportTabLabel(type));
    layout->addWidget(tabs_);

    auto* column = new QWidget();
    column->setObjectName(u"acct_report_body"_s);
    auto* body = new QVBoxLayout(column);
    body->setContentsMargins(0, 0, 0, 8);
    body->setSpacing(8);

    auto* period = new QHBoxLayout();
    period->setContentsMargins(12, 8, 12, 0);
    period->setSpacing(8);
    year_ = new QComboBox();
    year_->setObjectName(u"acct_report_year"_s);
    for (int y = today.year() - 5; y <= today.year(); ++y) year_->addItem(u"%1 年"_s.arg(y), y);
    year_->setCurrentIndex(year_->count() - 1);
    month_ = new QComboBox();
    month_->setObjectName(u"acct_report_month"_s);
    for (int m = 1; m <= 12; ++m) month_->addItem(u"%1 月"_s.arg(m), m);
    month_->setCurrentIndex(today.month() - 1);
    status_ = new QLabel();
    status_->setObjectName(u"acct_report_status"_s);
    copy_ = new QToolButton();
    copy_->setObjectName(u"acct_report_copy"_s);
    copy_->setToolTip(u"复制本表数据"_s);
    copy_->setIcon(material_icons::icon(u"content_copy"_s, AppColors::kSlateText));
    copy_->setAutoRaise(true);
    copy_->setCursor(Qt::PointingHandCursor);
    period->addWidget(year_);
    period->addWidget(month_);
    period->addWidget(status_);
    period->addStretch(1);
    period->addWidget(copy_);
    body->addLayout(period);

    stack_ = new QStackedWidget();
    stack_->setObjectName(u"acct_report_stack"_s);
    for (const QString& type : reports_->types()) {
        auto* parts = new TabParts;
        parts_.insert(type, parts);
        auto* scroll = new QScrollArea();
        scroll->setObjectName(u"acct_report_tab_"_s + type);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget();
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 8);
        contentLayout->setSpacing(6);
        parts->page = scroll;
        if (type != kAcctBalanceSheetReport) {
            contentLayout->addWidget(noticeRow(u"calendar_month"_s, QString(), AppColors::kSlateText,
                                               u"acct_report_scope"_s));
            parts->scope = contentLayout->itemAt(0)->widget()->findChildren<QLabel*>().last();
            auto* cardHolder = new QWidget();
            auto* cardLayout = new QVBoxLayout(cardHolder);
            cardLayout->setContentsMargins(12, 0, 12, 0);
            auto* card = new AcctReportInputsCard(
                [this] { spawn(showAcctLossCompensationGuideDialog(this), this, [] {}); },
                [this] { spawn(saveInputs(), this, [] {}); },
                [this](QString loss, QString overdue) {
                    reports_->setInputTexts(loss, overdue);
                    syncInputTexts();
                });
            cards_.append(card);
            cardLayout->addWidget(card);
            contentLayout->addWidget(cardHolder);
            if (reports_->isBasic()) {
                auto* note =
                    acct_parts::label(kBasicNote, u"font-size: 12px; color: %1; padding: 0 12px;"_s.arg(
                                                      AppColors::kDescriptionGrey.name()));
                note->setObjectName(u"acct_report_basic_note"_s);
                contentLayout->addWidget(note);
            }
        }
        parts->dynamic = new QVBoxLayout();
        parts->dynamic->setSpacing(0);
        contentLayout->addLayout(parts->dynamic);
        contentLayout->addStretch(1);
        scroll->setWidget(content);
        stack_->addWidget(scroll);
    }
    body->addWidget(stack_, 1);
    closeSlot_ = new QVBoxLayout();
    closeSlot_->setContentsMargins(12, 0, 12, 0);
    auto* closeCard = new AcctCloseCard(reports_->phone(), reports_->ledgerId());
    closeSlot_->addWidget(closeCard);
    body->addLayout(closeSlot_);
    exportSlot_ = new QVBoxLayout();
    exportSlot_->setContentsMargins(12, 0, 12, 0);
    exportSlot_->addWidget(exportCard());
    body->addLayout(exportSlot_);
    layout->addWidget(new AdaptiveBodyHeight(640, column), 1);

    connect(reports_, &AcctReportController::changed, this, &AcctReportPage::render);
    // The close card follows the selected period and what the screen knows of the year; a close
    // reads the period status again.
    const auto syncCloseCard = [this, closeCard] {
        closeCard->setBookType(reports_->bookType());
        closeCard->setYearState(reports_->inputsLoaded(), reports_->yearEndDone());
        closeCard->setPeriod(reports_->year(), reports_->month(),
                             reports_->periodStatus().trimmed().toUpper() == u"CLOSED"_s);
    };
    connect(reports_, &AcctReportController::changed, closeCard, syncCloseCard);
    syncCloseCard();
    connect(closeCard, &AcctCloseCard::closed, this, [this] { spawn(reports_->loadPeriodStatus(), this, [] {}); });
    connect(closeCard, &AcctCloseCard::yearEndLeft, this,
            [this] { spawn(reports_->loadYearState(), this, [] {}); });
    connect(reports_, &AcctReportController::inputTextsReplaced, this, &AcctReportPage::syncInputTexts);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        stack_->setCurrentIndex(index);
        render();
    });
    connect(year_, &QComboBox::currentIndexChanged, this,
            [this](int index) { reports_->setYear(year_->itemData(index).toInt()); });
    connect(month_, &QComboBox::currentIndexChanged, this,
            [this](int index) { reports_->setMonth(month_->itemData(index).toInt()); });
    connect(copy_, &QToolButton::clicked, this, &AcctReportPage::copyCurrentReport);
    render();
    reports_->open();
}

AcctReportPage::~AcctReportPage() { qDeleteAll(parts_); }

QWidget* AcctReportPage::exportCard() {
    auto* card = new QFrame();
    card->setObjectName(u"acct_report_export_card"_s);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(6);
    layout->addWidget(
        acct_parts::label(u"导出报表（可打印、可盖章）"_s, u"font-size: 14px; font-weight: 600;"_s));
    layout->addWidget(acct_parts::label(
        u"对外报送的报表要“依次编页、加封面、装订成册、加盖公章”，封面需注明个体户名称、地址、开业年份、报表年度、送出日期，并由业主和会计主管人员签名盖章。导出时会自动带封面、页码与签章位。"_s,
        u"font-size: 12px; color: %1;"_s.arg(AppColors::kMutedText.name())));
    exportButton_ = primaryButton(u"导出 PDF（含封面与签章位）"_s);
    exportButton_->setObjectName(u"acct_report_export"_s);
    exportButton_->setIcon(material_icons::icon(u"description"_s, AppColors::kWhite));
    connect(exportButton_, &QPushButton::clicked, this, [this] { spawn(exportReports(), this, [] {}); });
    layout->addWidget(exportButton_);
    return card;
}

QCoro::Task<> AcctReportPage::exportReports() {
    const PageGuard page = guardPage(this);
    const AcctReportController::ExportOutcome outcome = co_await page(reports_->exportReports());
    if (outcome.text.isEmpty()) co_return;
    if (!outcome.missingInfo) {
        showAppToast(this, outcome.text);
        co_return;
    }
    co_await page(showConfirmDialog(this, {.title = u"还不能导出报表"_s,
                                           .message = outcome.text,
                                           .confirmText = u"知道了"_s,
                                           .cancelText = QString(),
                                           .confirmKey = u"acct_report_export_missing_ok"_s}));
}

QWidget* AcctReportPage::tabWidget(const QString& type) const {
    TabParts* parts = parts_.value(type);
    return parts ? parts->page : nullptr;
}

QString AcctReportPage::currentReportType() const {
    const QStringList& types = reports_->types();
    return types.value(std::clamp(tabs_->currentIndex(), 0, int(types.size()) - 1));
}

void AcctReportPage::syncInputTexts() {
    for (AcctReportInputsCard* card : cards_) card->setTexts(reports_->lossText(), reports_->overdueText());
}

QCoro::Task<> AcctReportPage::saveInputs() {
    const PageGuard page = guardPage(this);
    const QString toast = co_await page(reports_->saveInputs());
    if (!toast.isEmpty()) showAppToast(this, toast);
}

void AcctReportPage::copyCurrentReport() {
    const QString type = currentReportType();
    const std::optional<AcctReportController::Stored> stored = reports_->stored(type);
    if (!stored) {
        showAppToast(this, u"报表数据还在加载，请稍后再试"_s);
        return;
    }
    if (stored->rows.isEmpty()) {
        showAppToast(this, u"暂无可复制的表格数据"_s);
        return;
    }
    QGuiApplication::clipboard()->setText(stored->copyText);
    showAppToast(this, u"已复制"_s + acctReportTypeName(type) + u" "_s + QString::number(stored->copyCount) +
                           u" 行数据到剪贴板"_s);
}

void AcctReportPage::render() {
    const QString status = acctPeriodStatusText(reports_->periodStatus());
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    // The period's status decides the colour.
    status_->setStyleSheet(u"font-size: 12px; color: %1;"_s.arg(
        (reports_->periodStatus() == u"CLOSED" ? AppColors::kHintGrey : AppColors::kSuccess).name()));
    for (AcctReportInputsCard* card : cards_) card->show(*reports_);
    for (const QString& type : reports_->types()) {
        TabParts& parts = *parts_.value(type);
        if (type == kAcctBalanceSheetReport) {
            renderBalanceSheet(parts);
        } else {
            renderList(type, parts);
        }
    }
}

namespace {

// The message in place of the rows, or "" when the rows show.
QString acctReportPageMessageOf(const AcctReportController::Tab& tab) {
    if (tab.loading) return QString();
    if (!tab.success) return tab.message.isEmpty() ? u"加载失败"_s : tab.message;
    if (tab.rows.isEmpty()) return u"暂无报表数据（需先完成凭证记账）"_s;
    return QString();
}

// What the dynamic part of a tab depends on.
QString fingerprint(const AcctReportController::Tab& tab, const QString& scope) {
    return QString::number(tab.revision) + u'|' + scope;
}

}  // namespace

void AcctReportPage::renderList(const QString& type, TabParts& parts) {
    const AcctReportController::Tab& tab = reports_->tab(type);
    const QString scope = acctPeriodScopeText(type, reports_->year(), reports_->month());
    parts.scope->setText(scope);
    const QString shown = fingerprint(tab, scope);
    if (shown == parts.shown) return;
    parts.shown = shown;
    clear(parts.dynamic);
    const QString message = acctReportPageMessageOf(tab);
    if (tab.fromSnapshot && !tab.loading)
        parts.dynamic->addWidget(noticeRow(u"info_outline"_s, kSnapshotLine, AppColors::kTeal, u"acct_report_snapshot"_s));
    if (!tab.loading && message.isEmpty()) {
        const QString& notice = tab.unclassifiedNotice;
        if (!notice.isEmpty())
            parts.dynamic->addWidget(
                noticeRow(u"warning_amber"_s, notice, AppColors::kWarningOrange, u"acct_report_unclassified"_s));
    }
    if (tab.loading) {
        auto* spinner = new Spinner();
        spinner->setObjectName(u"acct_report_loading"_s);
        parts.dynamic->addSpacing(24);
        parts.dynamic->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (!message.isEmpty()) {
        auto* label = acct_parts::label(
            message, u"font-size: 14px; color: %1; padding: 24px 16px;"_s.arg(AppColors::kHintGrey.name()));
        label->setObjectName(u"acct_report_message"_s);
        label->setAlignment(Qt::AlignCenter);
        parts.dynamic->addWidget(label);
        return;
    }
    const AcctReportRow* previous = nullptr;
    for (const AcctReportRow& row : tab.rows) {
        if (previous) {
            const QString& thick = previous->sectionAfter;
            parts.dynamic->addWidget(
                thick.isEmpty()
                    ? acctReportPageLine(1, AppColors::kCardBorder)
                    : acctReportPageLine(3, AppColors::kBlueGrey, u"report_section_divider_"_s + thick));
        }
        previous = &row;
        parts.dynamic->addWidget(acct_parts::figureRow(u"acct_report_row_"_s + row.item, row.title,
                                                       row.blankNote, row.amountText,
                                                       AppColors::kText.name()));
    }
}

void AcctReportPage::renderBalanceSheet(TabParts& parts) {
    const AcctReportController::Tab& tab = reports_->tab(kAcctBalanceSheetReport);
    const QString scope = acctPeriodScopeText(kAcctBalanceSheetReport, reports_->year(), reports_->month());
    const QString shown = fingerprint(tab, scope);
    if (shown == parts.shown) return;
    parts.shown = shown;
    clear(parts.dynamic);
    const QString message = acctReportPageMessageOf(tab);
    if (tab.loading) {
        auto* spinner = new Spinner();
        spinner->setObjectName(u"acct_report_loading"_s);
        parts.dynamic->addSpacing(48);
        parts.dynamic->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (!message.isEmpty()) {
        auto* label = acct_parts::label(
            message, u"font-size: 14px; color: %1; padding: 48px 16px;"_s.arg(AppColors::kHintGrey.name()));
        label->setObjectName(u"acct_report_message"_s);
        label->setAlignment(Qt::AlignCenter);
        parts.dynamic->addWidget(label);
        return;
    }
    parts.dynamic->addWidget(noticeRow(u"calendar_month"_s, scope, AppColors::kSlateText, u"acct_report_scope"_s));
    parts.dynamic->addWidget(
        balanceSheetRow({u"资产"_s, u"金额"_s, u"负债及业主权益"_s, u"金额"_s}, true, u"acct_balance_sheet_header"_s));
    if (tab.fromSnapshot)
        parts.dynamic->addWidget(noticeRow(u"info_outline"_s, kSnapshotLine, AppColors::kTeal, u"acct_report_snapshot"_s));
    const QString& notice = tab.unclassifiedNotice;
    if (!notice.isEmpty())
        parts.dynamic->addWidget(
            noticeRow(u"warning_amber"_s, notice, AppColors::kWarningOrange, u"acct_report_unclassified"_s));
    const AcctBalanceSheetRows& split = tab.sheet;
    for (int i = 0; i < split.bodyRows(); ++i) {
        const auto left = i < split.leftBody.size() ? std::optional(split.leftBody[i]) : std::nullopt;
        const auto right = i < split.rightBody.size() ? std::optional(split.rightBody[i]) : std::nullopt;
        parts.dynamic->addWidget(acctReportPageLine(1, AppColors::kCardBorder));
        auto* row = balanceSheetRow(sheetCells(left) + sheetCells(right), false, u"acct_balance_sheet_row_%1"_s.arg(i));
        row->setAttribute(Qt::WA_StyledBackground, true);
        row->setProperty("acctSheetRow", true);
        parts.dynamic->addWidget(row);
    }
    parts.dynamic->addWidget(acctReportPageLine(1, AppColors::kCardBorder));
    parts.dynamic->addWidget(balanceSheetRow(sheetCells(split.leftTotal) + sheetCells(split.rightTotal), true,
                                             u"acct_balance_sheet_total"_s));
}
