#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class ProfileCentre;
class QVBoxLayout;

// One row of the personal centre: an icon on a pale tile, the title over the subtitle, and at the
// right a chevron when it reacts to taps, unless it has an empty trailing control (no chevron,
// still tappable). `key` names the row's widget ("settingsRow_" + key) for tests and tools.
struct SettingsRow {
    QString icon;
    QString title;
    QString subtitle;
    std::function<void()> onTap;
    bool emptyTrailing = false;
    QString key;
};

// The row control: no state of its own; a press and release inside it runs the tap action.
class SettingsTile : public QFrame {
    Q_OBJECT
public:
    explicit SettingsTile(SettingsRow row, QWidget* parent = nullptr);
    const SettingsRow& row() const { return row_; }
    bool showsChevron() const { return chevron_ != nullptr; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsRow row_;
    QWidget* chevron_ = nullptr;
    bool pressed_ = false;
};

// A white card of rows with a thin divider between neighbours, starting 56 px in (after the icon).
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr);
    // Replaces the rows.
    void setRows(const QList<SettingsRow>& rows);
    QList<SettingsTile*> tiles() const;
    int dividerCount() const;

private:
    QVBoxLayout* layout_;
};

// A section of the personal centre: a teal title bar and the card of its rows, built by
// `rowsBuilder` at first and again every time the tab's section counter rises (the tab changed
// what the rows show).
class ProfileSectionPage : public QWidget {
    Q_OBJECT
public:
    using RowsBuilder = std::function<QList<SettingsRow>()>;
    // The page follows `centre`'s section counter while both live.
    ProfileSectionPage(const QString& title, ProfileCentre* centre, RowsBuilder rowsBuilder,
                       QWidget* parent = nullptr);

    QString title() const { return title_; }
    SettingsCard* card() const { return card_; }
    // The row with that title; null when there is none.
    SettingsTile* tile(const QString& title) const;
    // Builds the rows again.
    void rebuildRows();

private:
    QString title_;
    RowsBuilder rowsBuilder_;
    SettingsCard* card_;
};
