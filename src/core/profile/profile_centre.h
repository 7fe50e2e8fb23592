#pragma once

#include "base/shared_read.h"
#include "core/foundation/net/service_status.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class LoginManager;

// POST "/mosstally/user/update" {"phone", "nickname"}, read with "code" an integer (absent: 5999).
// Never throws: a failure is a result of its own.
QCoro::Task<ServiceStatus> requestNicknameSave(QString phone, QString nickname);

// The picture at `path` scaled to fit 512 × 512 and written as JPEG (quality 85) into the private
// temporary folder, on a worker thread; the new file's path. Throws AppError for a file that is
// not a readable picture.
QCoro::Task<QString> prepareAvatarPicture(QString path);

// How an avatar upload ended, with the address its answer stored.
struct AvatarUploadResult : ServiceStatus {
    // "data"."avatar_url" of an answer through ApiConfig::resolveAvatarUrl; "" when it has none.
    QString address;
};

// Multipart POST "/mosstally/user/avatar/upload" with the field "phone" and the picture under
// "avatar", read. Never throws: a failure is a result of its own.
QCoro::Task<AvatarUploadResult> requestAvatarUpload(QString phone, QString picturePath);

// Puts the picture into the user's gallery: the avatar's bytes — `pickedFile` when given, else a
// download of `address` (which must answer 200 with a picture) — written as "avatar_" +
// milliseconds + ".jpg" in the private temporary folder, then copied into the pictures folder's
// "青禾簿". Throws AppError on any failure.
QCoro::Task<> saveAvatarToGallery(QString pickedFile, QString address);

// The state of the personal centre tab and its service work: who is signed in (number, nickname,
// avatar address), the park summary of its header, the leaderboard consent, the earliest record
// date, and the counter its open section pages follow. Widget-free; the tab renders it.
//
// Every load runs on its own and applies its result only while `shown` (set by the tab) answers
// true; a reply overtaken by a newer load of the same kind is dropped. A load that fails changes
// nothing on screen: the user information logs "个人中心可选操作失败（已忽略）：" + error, the park
// summary logs the error "加载记账乐园摘要失败: " + error, the consent logs nothing.
class ProfileCentre : public QObject {
    Q_OBJECT
public:
    // `phone`, `avatarUrl` and the refresh tick as the home screen hands them to the tab.
    ProfileCentre(QString phone, LoginManager& loginManager, QString avatarUrl, int refreshTick,
                  QObject* parent = nullptr);

    // Whether the tab is still shown; results are applied only while it answers true.
    void setShownCheck(std::function<bool()> shown) { shown_ = std::move(shown); }

    // The phone the tab was made with: every screen the rows open and the user information use it.
    const QString& constructorPhone() const { return constructorPhone_; }
    // The phone the tab works with: the constructor's, the new number after a phone change.
    const QString& phone() const { return phone_; }
    const QString& nickname() const { return nickname_; }
    const QString& avatarUrl() const { return avatarUrl_; }
    int parkLevel() const { return parkLevel_; }
    const QString& parkLevelName() const { return parkLevelName_; }
    int parkCoins() const { return parkCoins_; }
    bool rankingAuthorized() const { return rankingAuthorized_; }
    std::optional<QDate> earliestRecordDate() const { return earliestRecordDate_; }
    int sectionRefresh() const { return sectionRefresh_; }
    LoginManager& loginManager() const { return loginManager_; }

    // "记账乐园 Lv.3 记账达人 · 金币 120".
    QString parkLine() const;

    // `phone` for display: shorter than 11 characters unchanged ("未设置" when empty); otherwise
    // its first 3 characters, "****", and everything from the 8th character on.
    static QString maskPhone(const QString& phone);
    // maskPhone of phone(), or of the session's phone when that is empty.
    QString maskedPhone() const;
    // The address the header picture loads from: "" for an empty address; otherwise, when the
    // service base address occurs in it other than at its start, what follows its last occurrence,
    // then ApiConfig::resolveAvatarUrl of that.
    static QString resolveDisplayAvatarUrl(const QString& avatarUrl);
    QString resolvedAvatarUrl() const { return resolveDisplayAvatarUrl(avatarUrl_); }

    // The start: the consent, the park summary and the earliest record date, none awaited. The
    // user information waits for the first change of the refresh tick.
    void start();
    // A changed tick reloads the user information, the park summary and the earliest date (not
    // the consent); the same tick does nothing.
    void setRefreshTick(int tick);
    // Takes over a changed, non-empty avatar address of the session (on every session change).
    void followSessionAvatar();

    QCoro::Task<> refreshUserInfo();
    QCoro::Task<> fetchGameSummary();
    QCoro::Task<> fetchRankingAuthorization();
    // Keeps the earliest record date, moving it only earlier; changed() when it moved.
    QCoro::Task<> loadEarliestRecordDate();

    // Applies `change` while shown, then emits changed() and raises the section counter; nothing
    // when not shown.
    void setSectionState(const std::function<void()>& change = {});

    // A phone change the service accepted: the tab works with `newPhone`, the session takes it
    // (every other value kept; the login cache rewritten), every per-phone local file follows
    // (rekeyPhoneFiles), then the sections show it. Completes when all of that is written.
    QCoro::Task<> applyPhoneChange(QString newPhone);

    // The nickname shown in the header (set at once by the nickname dialog, restored on refusal).
    void setNickname(const QString& nickname);
    // The stored avatar address after an upload.
    void setAvatarUrl(const QString& avatarUrl);
    void setEarliestRecordDate(QDate date) { earliestRecordDate_ = date; }

signals:
    // A field shown in the header changed.
    void changed();
    // The counter the open section pages rebuild on.
    void sectionRefreshChanged(int value);

private:
    bool shown() const { return !shown_ || shown_(); }

    QString constructorPhone_;
    LoginManager& loginManager_;
    QPointer<LoginManager> manager_;
    QString phone_;
    QString nickname_;
    QString avatarUrl_;
    int parkLevel_ = 1;
    QString parkLevelName_ = QStringLiteral("记账小白");
    int parkCoins_ = 0;
    bool rankingAuthorized_ = false;
    std::optional<QDate> earliestRecordDate_;
    int sectionRefresh_ = 0;
    int refreshTick_ = 0;
    std::function<bool()> shown_;
    // The newest load of each kind; an older reply is dropped.
    int userInfoGeneration_ = 0;
    int gameGeneration_ = 0;
    int consentGeneration_ = 0;
    // While the start and the tick start their loads: the consent and the earliest date join a
    // read of another screen that is in flight.
    bool joinReads_ = false;
    // Taken when the tab is made, used by the start: reads since then serve the start's loads.
    ReadMark overviewMark_;
    ReadMark consentMark_;
    ReadMark earliestMark_;
};
