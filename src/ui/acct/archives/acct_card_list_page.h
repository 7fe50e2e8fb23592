#pragma once

#include "ui/kit/clear_layout.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/ui_kit.h"

#include <QList>
#include <QVBoxLayout>
#include <QWidget>

// A page of the books that lists a ledger's cards (backups, reminders): the bar, then a scrolling
// column of what stands above the list (a guide card, a button) and the cards under their load
// states.
struct AcctCardListPage {
    QVBoxLayout* list;
    LoadStateStack* states;
};

// Lays `page` out as such a page titled `title`, with `above` over the list.
inline AcctCardListPage acctCardListPage(QWidget* page, const QString& title, const QList<QWidget*>& above,
                                         LoadStateOptions states) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppBar(title));
    auto* body = new ScrollColumn(kPageMaxWidth);
    QVBoxLayout* column = body->column();
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(12);
    layout->addWidget(body, 1);
    for (QWidget* widget : above) column->addWidget(widget);
    auto* cards = new QWidget();
    auto* list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(10);
    auto* stack = new LoadStateStack(cards, std::move(states));
    column->addWidget(stack);
    column->addStretch(1);
    return {list, stack};
}

// Shows the list's load state and, when there are cards, what `cardOf(card, index)` makes of each.
template <class Card, class CardOf>
void acctShowCards(const AcctCardListPage& page, bool loading, const QString& error, const QList<Card>& cards,
                   CardOf cardOf) {
    page.states->showFor(loading, error, !cards.isEmpty());
    clearLayout(page.list);
    if (page.states->state() != LoadStateStack::State::content) return;
    int index = 0;
    for (const Card& card : cards) page.list->addWidget(cardOf(card, index++));
}
