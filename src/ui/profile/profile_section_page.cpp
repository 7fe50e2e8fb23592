/*
 * Shows a titled page holding one card of rows that can react to a tap. The page asks its rows
 * builder for a list, the card turns that list into tiles with dividers between them, and this is
 * repeated each time the profile centre signals a section refresh. A refresh discards the old
 * tiles instead of updating them, so a tile pointer taken from the card or the page is good only
 * until the next rebuild. A tap runs the row's own action, which can itself lead to such a rebuild
 * while the tile is still handling the event.
 */
#include "ui/profile/profile_section_page.h"

#include "core/profile/profile_centre.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/label_kit.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kProfileSectionPageIconTile = 36;
// 10 left margin + 36 icon tile + 10 spacing = 56, the x where a tile's texts begin. Change it
// together with those numbers in the SettingsTile constructor.
constexpr int kDividerInset = 56;

}  // namespace

SettingsTile::SettingsTile(SettingsRow row, QWidget* parent) : QFrame(parent), row_(std::move(row)) {
    // A row without a key is named by its title, so keyless rows with equal titles share one
    // object name.
    setObjectName(u"settingsRow_"_s + (row_.key.isEmpty() ? row_.title : row_.key));
    setProperty("settingsTile", true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 12, 10);
    layout->setSpacing(10);

    auto* tile = new QFrame();
    tile->setObjectName(u"settingsIconTile"_s);
    tile->setFixedSize(kProfileSectionPageIconTile, kProfileSectionPageIconTile);
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* icon = iconLabel(row_.icon, AppColors::kTeal, 20);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    tileLayout->addWidget(icon, 0, Qt::AlignCenter);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(tile);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(row_.title);
    title->setObjectName(u"settingsTitle"_s);
    auto* subtitle = new QLabel(row_.subtitle);
    subtitle->setObjectName(u"settingsSubtitle"_s);
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);

    // A row without an action gets no hand cursor, no focus and no chevron; chevron_ then stays
    // null, which is what showsChevron() reports.
    if (row_.onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        if (!row_.emptyTrailing) {
            chevron_ = iconLabel(u"chevron_right"_s, AppColors::kHintGrey, 22);
            chevron_->setObjectName(u"settingsChevron"_s);
            chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(chevron_);
        }
    }
}

void SettingsTile::mousePressEvent(QMouseEvent* event) {
    if (row_.onTap && event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void SettingsTile::mouseReleaseEvent(QMouseEvent* event) {
    // A tap needs the press and the release inside the same tile; dragging out before letting go
    // cancels it.
    const bool tap =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the action runs, because no member is touched after that call.
    pressed_ = false;
    if (tap && row_.onTap) {
        // A copy: the action may rebuild the card that holds this row.
        const auto action = row_.onTap;
        action();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void SettingsTile::keyPressEvent(QKeyEvent* event) {
    if (row_.onTap &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        const auto action = row_.onTap;
        action();
        return;
    }
    QFrame::keyPressEvent(event);
}

SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent), layout_(new QVBoxLayout(this)) {
    setObjectName(u"settingsCard"_s);
    layout_->setContentsMargins(0, 4, 0, 4);
    layout_->setSpacing(0);
}

void SettingsCard::setRows(const QList<SettingsRow>& rows) {
    // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
    // widget may be the tile whose tap started this call, hence deleteLater(); hide() takes it off
    // the screen until the event loop deletes it.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    bool first = true;
    for (const SettingsRow& row : rows) {
        // A divider goes before each row except the first: 3 rows give 2 dividers and 5 layout
        // items.
        if (!first) {
            auto* divider = new QFrame();
            divider->setObjectName(u"settingsDivider"_s);
            divider->setFixedHeight(1);
            auto* holder = new QWidget();
            holder->setObjectName(u"settingsDividerRow"_s);
            auto* line = new QHBoxLayout(holder);
            line->setContentsMargins(kDividerInset, 0, 0, 0);
            line->addWidget(divider);
            layout_->addWidget(holder);
        }
        first = false;
        layout_->addWidget(new SettingsTile(row));
    }
}

// Goes by the layout, so tiles that setRows() removed but that still await deletion are not
// returned.
QList<SettingsTile*> SettingsCard::tiles() const {
    QList<SettingsTile*> out;
    for (int i = 0; i < layout_->count(); ++i)
        if (auto* tile = qobject_cast<SettingsTile*>(layout_->itemAt(i)->widget())) out << tile;
    return out;
}

int SettingsCard::dividerCount() const {
    int count = 0;
    for (int i = 0; i < layout_->count(); ++i) {
        const QWidget* widget = layout_->itemAt(i)->widget();
        // Matches the object name that setRows() gives the divider's holder; the two must stay
        // equal.
        if (widget && widget->objectName() == u"settingsDividerRow") ++count;
    }
    return count;
}

ProfileSectionPage::ProfileSectionPage(const QString& title, ProfileCentre* centre, RowsBuilder rowsBuilder,
                                       QWidget* parent)
    : QWidget(parent), title_(title), rowsBuilder_(std::move(rowsBuilder)), card_(new SettingsCard()) {
    setObjectName(u"profileSectionPage"_s);
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new AppBar(title);
    setStyleProperty(bar, "tone", u"teal"_s);
    bar->backButton()->setIcon(material_icons::icon(u"arrow_back"_s, Qt::white));
    layout->addWidget(bar);

    auto* scroll = new ScrollColumn(kPageMaxWidth);
    scroll->column()->setContentsMargins(16, 16, 16, 16);
    scroll->column()->addWidget(card_);
    scroll->column()->addStretch(1);
    layout->addWidget(scroll, 1);

    // Without a centre the page still builds its rows once, and then again only when rebuildRows()
    // is called.
    if (centre)
        connect(centre, &ProfileCentre::sectionRefreshChanged, this, &ProfileSectionPage::rebuildRows);
    rebuildRows();
}

SettingsTile* ProfileSectionPage::tile(const QString& title) const {
    // With duplicate titles the first row wins.
    for (SettingsTile* tile : card_->tiles())
        if (tile->row().title == title) return tile;
    return nullptr;
}

void ProfileSectionPage::rebuildRows() {
    if (rowsBuilder_) card_->setRows(rowsBuilder_());
}
