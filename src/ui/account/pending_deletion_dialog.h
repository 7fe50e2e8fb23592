#pragma once

#include <QCoro/QCoroTask>
#include <optional>

class QWidget;

enum class PendingDeletionChoice {
    later,  // "暂时不管": keep the request and go on
    undo,   // "撤销注销申请"
};

// The notice that the signed-in account is in its deletion waiting period, with the choice to
// leave it or withdraw it. Neither a click outside nor Esc closes it; nothing when `parent` went
// away first.
QCoro::Task<std::optional<PendingDeletionChoice>> showPendingDeletionDialog(QWidget* parent);
