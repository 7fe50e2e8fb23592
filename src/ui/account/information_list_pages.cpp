/*
 * Builds read-only information screens. InfoListPage turns typed rows into labels in one scrolling
 * column, and its two subclasses supply only a title, the rows and an object name. The licences
 * page works differently: it sets up a text view inside a LoadStateStack first, then fills it from
 * a file in load(), which runs once control is back in the event loop.
 */
#include "ui/account/information_list_pages.h"

#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The format is fixed to plain text because a QLabel otherwise guesses, and a row that looks like
// markup would then be rendered instead of shown as written.
QLabel* paragraph(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Line height as a share of the font's own, through a rich-text block of that height.
QLabel* spacedParagraph(const QString& text, const QString& objectName, int lineHeightPercent,
                        const QColor& color, qreal pointDelta, bool bold) {
    auto* label = new QLabel();
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // The text is escaped, so its "<" and "&" show as characters. The number fills %1 first,
    // giving for example "line-height:160%"; colour and text then go in through one arg() call, so
    // a "%2" inside the text is not replaced in turn.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Run-time style: the caller's line height and colour, set through rich text (a style sheet
    // has no line height).
    label->setText(QStringLiteral("<div style=\"line-height:%1%; color:%2;\">%3</div>")
                       .arg(lineHeightPercent)
                       .arg(color.name(), text.toHtmlEscaped()));
    // The size is relative to the label's own font: a delta of -1 turns 10 pt into 9 pt. This
    // needs a font sized in points, since pointSizeF() returns -1 for one sized in pixels.
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + pointDelta);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

}  // namespace

// The rows are read only during construction and no reference to them is kept, so a caller may
// pass a temporary list.
InfoListPage::InfoListPage(const QString& title, const QList<InfoListRow>& rows, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(title));
    auto* scroll = new ScrollColumn(ScrollColumn::kReadingWidth);
    scroll->setObjectName(QStringLiteral("infoListScroll"));
    QVBoxLayout* column = scroll->column();
    column->setContentsMargins(20, 16, 20, 24);
    // No automatic spacing: each kind of row adds its own gaps below, so a new kind has to do the
    // same.
    column->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        const InfoListRow& row = rows[i];
        switch (row.kind) {
            // The extra gap needs both tests. With five rows it applies at index 4, while a list
            // of a single intro row is last and first at once and gets none.
            case InfoListRow::Kind::intro:
                // The closing paragraph stands a little apart from the list above it.
                if (i == rows.size() - 1 && i > 0) column->addSpacing(8);
                column->addWidget(spacedParagraph(row.text, QStringLiteral("infoListIntro"), 160,
                                                  AppColors::kMutedText, -1, false));
                column->addSpacing(12);
                break;
            // The gaps add up with those of the row before: after an item, its 14 and these 8
            // leave 22 above the section title.
            case InfoListRow::Kind::section:
                column->addSpacing(8);
                column->addWidget(spacedParagraph(row.text, QStringLiteral("infoListSection"), 130,
                                                  AppColors::kText, 2, true));
                column->addSpacing(10);
                break;
            // The braces give itemTitle and font their own scope inside the switch. Details follow
            // each other without a gap; an item with no details still gets 4 and 14, so 18 before
            // the next row.
            case InfoListRow::Kind::item: {
                auto* itemTitle = paragraph(row.text, QStringLiteral("infoListItemTitle"));
                QFont font = itemTitle->font();
                font.setBold(true);
                itemTitle->setFont(font);
                column->addWidget(itemTitle);
                column->addSpacing(4);
                for (const QString& line : row.details)
                    column->addWidget(spacedParagraph(line, QStringLiteral("infoListDetail"), 150,
                                                      AppColors::kDescriptionGrey, -1, false));
                column->addSpacing(14);
                break;
            }
        }
    }
    column->addSpacing(16);
    // Takes up spare height, so a short list stays at the top instead of spreading over the page.
    column->addStretch(1);
    outer->addWidget(scroll, 1);
}

PersonalInfoCollectionListPage::PersonalInfoCollectionListPage(QWidget* parent)
    : InfoListPage(QStringLiteral("个人信息收集使用清单"), personalInfoCollectionRows(), parent) {
    setObjectName(QStringLiteral("personalInfoCollectionListPage"));
}

ThirdPartySharingListPage::ThirdPartySharingListPage(QWidget* parent)
    : InfoListPage(QStringLiteral("第三方信息共享清单"), thirdPartySharingRows(), parent) {
    setObjectName(QStringLiteral("thirdPartySharingListPage"));
}

// The view has to exist before body_, which wraps it. The text is still empty when the constructor
// returns, and isLoading() stays true until load() has run.
ThirdPartyLicensesPage::ThirdPartyLicensesPage(QWidget* parent)
    : QWidget(parent), view_(new QPlainTextEdit()) {
    setObjectName(QStringLiteral("thirdPartyLicensesPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new AppBar(QStringLiteral("开源许可"));
    auto* toolkit = new QToolButton();
    toolkit->setObjectName(QStringLiteral("toolkitLicenses"));
    toolkit->setToolTip(QStringLiteral("查看界面工具包自动收集的各软件包许可"));
    toolkit->setIcon(material_icons::icon(u"description", AppColors::kText));
    toolkit->setIconSize(QSize(22, 22));
    toolkit->setAutoRaise(true);
    // Opens Qt's own "About Qt" box, which is modal: the call returns when the user closes it.
    connect(toolkit, &QToolButton::clicked, this,
            [this] { QMessageBox::aboutQt(this, QStringLiteral("开源许可")); });
    bar->addTrailing(toolkit);
    outer->addWidget(bar);

    view_->setObjectName(QStringLiteral("noticesView"));
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont small = view_->font();
    small.setPointSizeF(small.pointSizeF() - 1);
    view_->setFont(small);
    // A notice file that cannot be read puts its message in the view: no failed state.
    body_ = new LoadStateStack(view_, {.retryText = QString()});
    outer->addWidget(body_, 1);
    // Once the page is shown, so the progress mark is what opens.
    QTimer::singleShot(0, this, &ThirdPartyLicensesPage::load);
}

// Reads the whole file in one go on the interface thread. Both outcomes leave a text in text_ and
// go on through the same steps, so a failed open also ends the loading state. The file closes when
// the local QFile goes out of scope.
void ThirdPartyLicensesPage::load() {
    QFile file(noticesPath);
    if (file.open(QIODevice::ReadOnly)) {
        text_ = QString::fromUtf8(file.readAll());
    } else {
        text_ = QStringLiteral("声明文件加载失败，请联系客服获取完整声明。");
    }
    loadingNotices_ = false;
    view_->setPlainText(text_);
    // Line height 1.5 across the whole text.
    QTextCursor cursor(view_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(spacing);
    view_->moveCursor(QTextCursor::Start);
    // Comes last, so the stack switches to the view only after the text is in place.
    body_->showContent();
}
