#pragma once

#include "core/acct/archives/acct_audit_view.h"
#include "core/acct/archives/acct_book_change_log.h"
#include "ui/kit/dialogs.h"

#include <QCoro/QCoroTask>
#include <QString>

class LoadStateStack;
class QVBoxLayout;

// "变更记录" of one register row: a header naming the row, how rows of its origin change, and its
// audit rows newest first, one card each. It reads the log when it opens and on "重新加载" after a
// failure; nothing is cached between openings. A reply that arrives after it closed is dropped.
class AcctBookChangeLogDialog : public AppDialog {
    Q_OBJECT
public:
    AcctBookChangeLogDialog(QWidget* parent, qint64 ledgerId, QString phone, AcctBookChangeLogTarget row);

    // Reads the log; also the action of "重新加载".
    QCoro::Task<> load();

private:
    void render();

    qint64 ledgerId_;
    QString phone_;
    AcctBookChangeLogTarget row_;
    bool loading_ = true;
    QString error_;
    QList<AcctAuditView> logs_;
    QVBoxLayout* body_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    LoadStateStack* state_ = nullptr;
};

// Shows the dialog until "关闭" or a tap outside closes it.
QCoro::Task<> showAcctBookChangeLogDialog(QWidget* context, qint64 ledgerId, QString phone,
                                          AcctBookChangeLogTarget row);
