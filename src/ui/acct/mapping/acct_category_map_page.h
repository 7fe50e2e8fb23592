#pragma once

#include "core/acct/mapping/acct_category_map.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AcctCategoryMapModel;
class QLabel;
class QListView;
class QPushButton;
class LoadStateStack;

// "类别 → 科目映射": every record category of the ledger, preset and user-defined, in an expense and
// an income section, each tile telling how the category maps to a debit and a credit subject and
// whether the expense is deductible; AI-made rows carry a badge with a tooltip and a detail dialog.
// A fixed band above the list holds the navigation, "去纳税调整" and the deductibility guide.
// Returns nothing.
class AcctCategoryMapPage : public QWidget {
    Q_OBJECT
public:
    // What the list's model answers.
    enum Role {
        kKindRole = Qt::UserRole + 1,  // Kind
        kLinesRole,                    // QStringList
        kTileRole,                     // QVariant of the tile index into the entries of its section
        kExpenseRole,
        kAiRole,
        kToneRole,      // int AcctTaxTone of the status line, -1 for the unmapped note
        kInactiveRole,  // QString: the red note
    };
    enum class Kind { intro, error, header, tile, add };

    AcctCategoryMapPage(QString phone, qint64 ledgerId, QString ledgerName, QWidget* parent = nullptr);
    ~AcctCategoryMapPage() override;

    AcctCategoryMap& map() { return *map_; }
    QListView* listView() const { return list_; }
    // The list row of a section's header; -1 when the section is not shown.
    int headerRow(bool isExpense) const;
    // The list row of a category's tile; -1 when none.
    int tileRow(const QString& name, bool isExpense) const;
    // The tooltip of a tile's badge ("" without badge).
    QString badgeTooltip(int row) const;
    // The badge's place in a tile row (in viewport coordinates).
    QRect badgeRect(int row) const;

    void scrollToSection(bool isExpense);
    void scrollToBottom();
    // The badge of a tile was pressed.
    void openAiDetail(int row);
    // The tile was pressed: its mapping editor, once the map was read.
    void openTile(int row);
    // The "新建映射" row was pressed.
    void openAddRow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void animateTo(int value);
    QCoro::Task<> showAiDetail(QString name, bool isExpense);
    QCoro::Task<> openTaxAdjust();
    QCoro::Task<> openGuide();
    void onLedgerTypeChanged();
    QCoro::Task<> editRow(AcctMapEditor editor, bool removable);
    QCoro::Task<> confirmRemoveRow(AcctMapEditor editor);
    QCoro::Task<> addRow();
    QCoro::Task<> newMapping(QString name, bool isExpense);
    QCoro::Task<> saveEdit(AcctMapEdit edit);

    AcctCategoryMap* map_;
    QLabel* note_;
    LoadStateStack* body_;
    QListView* list_;
    AcctCategoryMapModel* model_;
};

// The guide of the five tax-deductibility kinds, until the tax guides give theirs: title
// "「能否税前扣除」怎么选", one entry per kind with its label, a note and "知道了".
QCoro::Task<> showAcctTaxDeductibilityGuideFallback(QWidget* context);
