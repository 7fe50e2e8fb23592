#pragma once

#include "core/acct/subjects/acct_subject_chart.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <memory>

class AcctSubjectListModel;
class QLabel;
class QListView;
class LoadStateStack;
struct AcctSubjectTexts;

// "会计科目": the chart of subjects of one accounting ledger as an indented tree. Each row tells
// the subject's level, category, side, source, report line, content and whether it may be
// deleted; from a row the user disables or re-enables a subject, deletes a user subject with its
// sub-subjects, adds a sub-subject or edits its pairing, and the add row at the end adds a
// top-level subject. Every change is sent at once and the chart read again after each accepted
// one. Returns nothing.
class AcctSubjectPage : public QWidget {
    Q_OBJECT
public:
    // What the list's model answers besides the title (Qt::DisplayRole).
    enum Role {
        kLinesRole = Qt::UserRole + 1,  // QStringList: the lines under the title
        kTonesRole,                     // QVariantList of AcctChartRowLine::Tone
        kLevelRole,
        kActiveRole,
        kAddRole,  // the add row
    };

    AcctSubjectPage(QString phone, qint64 ledgerId, QWidget* parent = nullptr);
    ~AcctSubjectPage() override;

    AcctSubjectChart& chart() { return *chart_; }
    QListView* listView() const { return list_; }
    // Rows of the list in tree order (the add row not counted).
    int subjectRowCount() const;
    // The index into chart().subjects() of a list row.
    int subjectIndexOfRow(int row) const;
    // The left edge of a row's content.
    static int indentOf(int level) { return 16 + 20 * (level - 1); }

    // What the row's buttons and the add row do (a click on them lands here).
    void openRowMenu(int row);
    void disableRow(int row);
    void openAddSubject();

    // The code, name and content texts the editors share; they keep their text between dialogs.
    const AcctSubjectTexts& texts() const { return *texts_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> runMenu(int index, QRect anchor);
    QCoro::Task<> saveFields(AcctSubjectSave fields);
    QCoro::Task<> deleteChain(int index);
    QCoro::Task<> addTopLevel();
    QCoro::Task<> addChild(int index);
    QCoro::Task<> editPairing(int index);
    void render();
    bool editorsAvailable() const;

    AcctSubjectChart* chart_;
    LoadStateStack* state_;
    QListView* list_;
    AcctSubjectListModel* model_;
    std::shared_ptr<AcctSubjectTexts> texts_;
};
