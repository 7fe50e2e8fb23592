/*
 * Declares two widgets, each built for a phone number and keeping its own state object (a
 * RankingBoard or a RankingConsent) beside its child widgets; callers reach that object through an
 * accessor.
 */
#pragma once

// "财务状况排行榜" and "参与排行榜": the leaderboards and the consent to take part in them.

#include <QString>
#include <QWidget>

class QAbstractButton;
class LoadStateStack;
class QLabel;
class QVBoxLayout;
// Only forward-declared here, so code that calls into what board() or consent() returns must
// include the class's own header.
class RankingBoard;
class RankingConsent;

class RankingPage : public QWidget {
    Q_OBJECT
public:
    explicit RankingPage(QString phone, QWidget* parent = nullptr);
    RankingBoard* board() const { return board_; }

private:
    void render();
    void select(bool metric, const QString& key);

    RankingBoard* board_;
    QWidget* chips_;
    QWidget* periods_;
    QLabel* conditions_;
    QLabel* myRank_;
    QLabel* myValue_;
    LoadStateStack* body_;
    QVBoxLayout* rows_;
};

class RankingAuthorizationPage : public QWidget {
    Q_OBJECT
public:
    explicit RankingAuthorizationPage(QString phone, QWidget* parent = nullptr);
    RankingConsent* consent() const { return consent_; }

private:
    void render();

    RankingConsent* consent_;
    LoadStateStack* body_;
    QAbstractButton* total_;
    QWidget* conditionsPanel_;
    QList<QAbstractButton*> items_;
};
