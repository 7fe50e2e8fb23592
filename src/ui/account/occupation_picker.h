#pragma once

#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPropertyAnimation;
class QStackedWidget;

// "选择职业": a search field over every built-in occupation and, while the search is empty, the 14
// categories as an accordion of which one is open at a time. Tapping an occupation closes it with
// that name; "取消", a click beside it or Esc close it with nothing. Every opening starts with an
// empty search and all categories closed.
class OccupationPickerDialog : public ValueDialog<QString> {
    Q_OBJECT
public:
    explicit OccupationPickerDialog(QWidget* parent);

    // The height of the content below the title for a window `windowHeight` high: that height less
    // 160, kept within 200 to 420.
    static int contentHeight(int windowHeight);
    // The open category (0-based), or -1 when all are closed.
    int expandedIndex() const { return expandedIndex_; }
    // Opens or closes category `index` as a tap on its header does.
    void toggleCategory(int index);

private:
    void queryChanged(const QString& text);
    void buildSearchResultList();
    void buildGroupedList();
    void scrollToCategory(int index);
    void rowActivated(QListWidgetItem* item);

    QLineEdit* search_;
    QStackedWidget* bodies_;
    QListWidget* results_;
    QLabel* noResult_;
    QListWidget* grouped_;
    QPropertyAnimation* scroll_;
    QString query_;
    int expandedIndex_ = -1;
};

// Opens the picker over `parent`'s window; the chosen name, or nothing.
QCoro::Task<std::optional<QString>> showOccupationPicker(QWidget* parent);
