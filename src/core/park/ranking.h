#pragma once

// The leaderboards and the leaderboard consent as their screens use them: the board of one metric
// and period with the user's own place, and the consent's switches with their saves. Widget-free.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct RankingMetric {
    QString key;
    QString label;
    QString icon;
    bool money = false;
};
// balance "结余榜", active "活跃榜", expense "支出榜", income "收入榜", in that order.
const QList<RankingMetric>& rankingMetrics();
// The metric of the key; balance for any other.
const RankingMetric& rankingMetric(const QString& key);
// (key, label): day "今日", week "本周", month "本月", year "本年".
const QList<QPair<QString, QString>>& rankingPeriods();

// "¥" + the value with two decimals, thousands grouped, the minus sign before the first digit.
QString rankingFormatMoney(double value);
// Money by rankingFormatMoney, a count rounded to a whole number + " 笔".
QString rankingFormatValue(double value, bool money);
// "暂未上榜（参与人数 N）" below rank 1, else "我的排名 第R名 · 总人数 N".
QString rankingMyRankText(qint64 rank, qint64 total);
// "排行范围：全部用户", or "排行范围：" + the labels (同城, 同性, 同龄, 同职业, else as given) joined by " ·
// ".
QString rankingConditionText(const QStringList& conditions);
// Gold, silver and bronze for the podium, grey below.
quint32 rankingBadgeColor(qint64 rank);

struct RankItem {
    qint64 rank = 0;
    QString nickname;
    double value = 0;
};

// One board: the metric and period chosen, its rows and the user's place. A reply for a metric or
// period no longer chosen is dropped.
class RankingBoard : public QObject {
    Q_OBJECT
public:
    explicit RankingBoard(QString phone, std::function<bool()> shown = {}, QObject* parent = nullptr);

    QString metric() const { return metric_; }
    QString period() const { return period_; }
    bool loading() const { return loading_; }
    QString errorText() const { return errorText_; }
    const QList<RankItem>& items() const { return items_; }
    qint64 totalUsers() const { return totalUsers_; }
    qint64 myRank() const { return myRank_; }
    double myValue() const { return myValue_; }
    const QStringList& conditions() const { return conditions_; }

    // Loads the board of the metric and period chosen; never fails outward.
    QCoro::Task<> fetch();
    // A new choice loads its board; the chosen one again does nothing (false).
    bool selectMetric(const QString& key);
    bool selectPeriod(const QString& key);

signals:
    void changed();

private:
    QString phone_;
    std::function<bool()> shown_;
    QString metric_ = QStringLiteral("balance");
    QString period_ = QStringLiteral("month");
    bool loading_ = true;
    QString errorText_;
    QList<RankItem> items_;
    qint64 totalUsers_ = 0;
    qint64 myRank_ = 0;
    double myValue_ = 0;
    QStringList conditions_;
};

// The consent: whether the user takes part, and the four conditions. Every change is saved whole;
// saves run one at a time, and a change made while one runs is sent when it ends, so the service
// ends with the last choice. The switches are never rolled back.
class RankingConsent : public QObject {
    Q_OBJECT
public:
    // region, gender, age, occupation with their labels.
    static const QList<QPair<QString, QString>>& conditionItems();

    explicit RankingConsent(QString phone, std::function<bool()> shown = {}, QObject* parent = nullptr);

    bool loading() const { return loading_; }
    // Why the stored choice could not be read; empty once it was. Until it is read the switches
    // take no change: a change would send the whole choice and overwrite the stored one with
    // values the user never chose.
    const QString& errorText() const { return errorText_; }
    bool authorized() const { return authorized_; }
    bool item(const QString& key) const { return items_.value(key, false); }

    QCoro::Task<> load();
    void setAuthorized(bool value);
    void setItem(const QString& key, bool value);

signals:
    void changed();
    void tip(const QString& text);

private:
    QCoro::Task<> saveLoop();

    QString phone_;
    std::function<bool()> shown_;
    bool loading_ = true;
    QString errorText_;
    bool authorized_ = false;
    QMap<QString, bool> items_;
    bool saving_ = false;
};
