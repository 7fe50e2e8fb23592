/*
 * Keeps the personal centre tab's header values and consent flag, and does its profile and avatar
 * requests. Each load is a coroutine that asks the service, then checks that the object is alive
 * and still shown before it changes a field and signals the change. Loads started by the first run
 * or a refresh tick may share reads made elsewhere, which a flag switches on while they are being
 * spawned. A phone change moves the session and the local files before the sections are told to
 * rebuild. The free functions at the end save a nickname and prepare, upload or export an avatar
 * without touching the tab's state.
 */
#include "core/profile/profile_centre.h"

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/json_util.h"
#include "base/logger.h"
#include "base/result_codes.h"
#include "base/spawn.h"
#include "core/foundation/files/remote_files.h"
#include "core/foundation/files/temp_files.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/http_service.h"
#include "core/foundation/net/service_result.h"
#include "core/foundation/session/login_manager.h"
#include "core/foundation/session/phone_rekey.h"
#include "core/home/ranking_authorization.h"
#include "core/park/game_overview.h"
#include "core/record/earliest_record_date.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kProfileCentreWhere = u"个人中心"_s;
const QString kProfileCentreOptionalFailure = u"个人中心可选操作失败（已忽略）："_s;

// A reply read as the tab reads it: "code" an integer (absent: 5999), nothing else judged here.
const ServiceCallOptions kTabReading{.reading = {.missingCode = codes::kUnknown,
                                                 .codeForm = CodeForm::integerOnly,
                                                 .strictCode = true,
                                                 .successFlagCounts = false,
                                                 .dataMustBeObject = true}};

// The failure a reply that did not come or could not be read stands for.
QString profileCentreFailureOf(const ServiceResult& result) {
    // A result without an error text still gets a readable reason for the log.
    return result.error.isEmpty() ? u"请求失败"_s : result.error;
}

// A whole number from a JSON number, truncated toward zero (2.9 is 2); a value of another type is
// a fault of the reply.
int profileCentreTruncated(const Json& value, const char* key) {
    if (!value.is_number()) throw FormatError(u"%1 不是数字"_s.arg(QLatin1String(key)));
    const double number = value.get<double>();
    // The range is checked before the cast because converting a NaN, an infinity or a double
    // beyond int is undefined in C++. The limit of 2e9 lies just inside the int maximum of
    // 2147483647.
    if (!std::isfinite(number) || std::abs(number) > 2e9)
        throw FormatError(u"%1 超出范围"_s.arg(QLatin1String(key)));
    // Truncation goes toward zero on both sides: 2.9 gives 2 and -2.9 gives -2.
    return int(std::trunc(number));
}

}  // namespace

// The parameter is moved into constructorPhone_, so phone_ and the marks are initialised from the
// members and not from the emptied parameter. This relies on constructorPhone_ and phone_ being
// declared before the members that read them.
ProfileCentre::ProfileCentre(QString phone, LoginManager& loginManager, QString avatarUrl, int refreshTick,
                             QObject* parent)
    : QObject(parent),
      constructorPhone_(std::move(phone)),
      loginManager_(loginManager),
      manager_(&loginManager),
      phone_(constructorPhone_),
      refreshTick_(refreshTick),
      // The tab is made with the home screen, whose start reads (the park tab's overview among
      // them) may be answered before this tab's own start runs; those answers serve it.
      overviewMark_(markGameOverview(phone_)),
      consentMark_(markRankingAuthorization(phone_)),
      earliestMark_(markEarliestRecordDate(constructorPhone_)) {
    const std::optional<LoginSession>& session = loginManager.session();
    nickname_ = session ? session->nickname : QString();
    // maskedPhone() reads phone_ and manager_, both already initialised here, so a user without a
    // nickname is shown by the masked number.
    if (nickname_.isEmpty()) nickname_ = maskedPhone();
    avatarUrl_ = session ? session->avatarUrl : QString();
    if (avatarUrl_.isEmpty()) avatarUrl_ = avatarUrl;
    Logger::logInfo(u"👤 ProfilePage initState avatarUrl: \"%1\""_s.arg(avatarUrl_));
    connect(&loginManager, &LoginManager::sessionChanged, this, &ProfileCentre::followSessionAvatar);
}

QString ProfileCentre::parkLine() const {
    return u"记账乐园 Lv.%1 %2 · 金币 %3"_s.arg(parkLevel_).arg(parkLevelName_).arg(parkCoins_);
}

QString ProfileCentre::maskPhone(const QString& phone) {
    // From 11 characters on, characters 4 to 7 are hidden: "12345678901" becomes "123****8901".
    // The length test keeps shorter text from being cut into overlapping or empty pieces.
    if (phone.size() < 11) return phone.isEmpty() ? u"未设置"_s : phone;
    return phone.left(3) + u"****"_s + phone.mid(7);
}

QString ProfileCentre::maskedPhone() const {
    QString phone = phone_;
    // manager_ is a QPointer and turns null when the login manager is destroyed, so it is tested
    // before the session is read.
    if (phone.isEmpty() && manager_ && manager_->session()) phone = manager_->session()->phone;
    return maskPhone(phone);
}

QString ProfileCentre::resolveDisplayAvatarUrl(const QString& avatarUrl) {
    if (avatarUrl.isEmpty()) return QString();
    QString address = avatarUrl;
    const QString base = ApiConfig::baseUrl();
    // An empty base is handled apart because searching for an empty string would match at the end
    // of the address and cut all of it away.
    const qsizetype last = base.isEmpty() ? -1 : address.lastIndexOf(base);
    // Only a base found after the start is cut: with base B, "xB/a.png" becomes "/a.png", while
    // "B/a.png" (position 0) and an address without B (position -1) stay whole.
    if (last > 0) address = address.mid(last + base.size());
    return ApiConfig::resolveAvatarUrl(address);
}

void ProfileCentre::start() {
    // From the event loop: a home screen that hosts the tab sends its own start reads of the
    // consent and the earliest date as it is made, and the tab takes them (and the park tab's
    // overview), in flight or answered since the tab was made, instead of asking twice.
    QTimer::singleShot(0, this, [this] {
        // The loads read this flag before their first suspension, and a QCoro task runs up to that
        // point as soon as it is called. The flag therefore has to be up only while the calls are
        // made, and later calls are not affected.
        joinReads_ = true;
        spawn(fetchRankingAuthorization(), kProfileCentreWhere);
        spawn(fetchGameSummary(), kProfileCentreWhere);
        spawn(loadEarliestRecordDate(), kProfileCentreWhere);
        joinReads_ = false;
        // Later loads want answers of their own.
        overviewMark_ = consentMark_ = earliestMark_ = ReadMark{};
    });
}

void ProfileCentre::setRefreshTick(int tick) {
    // The new tick is stored before the loads start, so a repeat of the same value starts nothing.
    if (tick == refreshTick_) return;
    refreshTick_ = tick;
    joinReads_ = true;
    // This load ignores joinReads_ and sends a request of its own on each tick.
    spawn(refreshUserInfo(), kProfileCentreWhere);
    spawn(fetchGameSummary(), kProfileCentreWhere);
    spawn(loadEarliestRecordDate(), kProfileCentreWhere);
    joinReads_ = false;
}

void ProfileCentre::followSessionAvatar() {
    const QString address = manager_ && manager_->session() ? manager_->session()->avatarUrl : QString();
    // An empty session address keeps the picture already shown, and an unchanged one raises no
    // signal.
    if (address.isEmpty() || address == avatarUrl_) return;
    Logger::logInfo(u"👤 ProfilePage didUpdateWidget avatarUrl: \"%1\""_s.arg(address));
    avatarUrl_ = address;
    emit changed();
}

QCoro::Task<> ProfileCentre::refreshUserInfo() {
    // The coroutine can outlive the tab, so the object is watched through a QPointer, which must
    // be tested before any member is touched after the wait.
    QPointer<ProfileCentre> self(this);
    // Each call takes the next number. If loads 1 and 2 are both running, the reply to 1 finds the
    // counter at 2 and is dropped, whichever arrives first.
    const int generation = ++userInfoGeneration_;
    const ServiceResult result = co_await callService(
        ServiceMethod::get, ApiConfig::userInfoPath(constructorPhone_), nullptr, kTabReading);
    if (!self || !self->shown() || generation != self->userInfoGeneration_) co_return;
    if (!result.answered()) {
        Logger::logWarn(kProfileCentreOptionalFailure + profileCentreFailureOf(result));
        co_return;
    }
    // An answered refusal is not logged; the avatar simply stays as it is.
    if (result.code != codes::kOk) co_return;
    const Json& avatar = json::member(result.data, "avatar_url");
    // A null value passes this test, becomes an empty address below and ends the load without a
    // warning.
    if (!avatar.is_null() && !avatar.is_string()) {
        Logger::logWarn(kProfileCentreOptionalFailure + u"avatar_url 不是文本"_s);
        co_return;
    }
    const QString stored = avatar.is_string() ? json::toQ(avatar.get<std::string>()) : QString();
    const QString resolved = stored.isEmpty() ? QString() : ApiConfig::resolveAvatarUrl(stored);
    if (resolved.isEmpty() || resolved == avatarUrl_) co_return;
    avatarUrl_ = resolved;
    emit changed();
}

QCoro::Task<> ProfileCentre::fetchGameSummary() {
    // Leaving before the counter is raised means that a call without a phone does not cancel a
    // load already running.
    if (phone_.isEmpty()) co_return;
    QPointer<ProfileCentre> self(this);
    const int generation = ++gameGeneration_;
    const ServiceResult result =
        co_await (joinReads_ ? joinGameOverview(phone_, overviewMark_) : fetchGameOverview(phone_));
    if (!self || !self->shown() || generation != self->gameGeneration_) co_return;
    if (!result.answered()) {
        Logger::logError(u"加载记账乐园摘要失败: "_s + profileCentreFailureOf(result));
        co_return;
    }
    if (result.code != codes::kOk) co_return;
    try {
        const Json& data = result.data;
        if (!data.is_null() && !data.is_object()) throw FormatError(u"data 不是对象"_s);
        const Json& level = json::member(data, "level");
        const Json& name = json::member(data, "level_name");
        const Json& coins = json::member(data, "coins");
        // Read all before any is applied: a bad value leaves the header as it was.
        const int nextLevel = level.is_null() ? parkLevel_ : profileCentreTruncated(level, "level");
        // A null number keeps the current value. A number of the wrong type or out of range throws
        // here, before the level is assigned.
        const int nextCoins = coins.is_null() ? parkCoins_ : profileCentreTruncated(coins, "coins");
        parkLevel_ = nextLevel;
        if (!name.is_null()) parkLevelName_ = json::text(name);
        parkCoins_ = nextCoins;
        // Sent after each accepted summary, even when the values are the same as before.
        emit changed();
    } catch (const std::exception& e) {
        Logger::logError(u"加载记账乐园摘要失败: "_s + errorText(e));
    }
}

QCoro::Task<> ProfileCentre::fetchRankingAuthorization() {
    QPointer<ProfileCentre> self(this);
    const int generation = ++consentGeneration_;
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no argument.
    const std::optional<bool> authorized = co_await (
        joinReads_ ? joinRankingAuthorization(phone_, consentMark_) : ::fetchRankingAuthorization(phone_));
    if (!self || !self->shown() || generation != self->consentGeneration_ || !authorized) co_return;
    // Goes through setSectionState and not just changed(), so that the open section pages rebuild
    // with the new consent as well.
    setSectionState([this, value = *authorized] { rankingAuthorized_ = value; });
}

// No generation counter is needed here: only an earlier date is taken, so the order in which
// replies arrive does not matter.
QCoro::Task<> ProfileCentre::loadEarliestRecordDate() {
    QPointer<ProfileCentre> self(this);
    const std::optional<QDate> date =
        co_await (joinReads_ ? joinEarliestRecordDate(constructorPhone_, earliestMark_)
                             : fetchEarliestRecordDate(constructorPhone_));
    if (!self || !self->shown() || !date) co_return;
    // With 5 March held, a reply of 1 May or of 5 March itself is ignored, while 31 December of
    // the year before replaces it. The first date received is always taken.
    if (earliestRecordDate_ && !(*date < *earliestRecordDate_)) co_return;
    earliestRecordDate_ = date;
    emit changed();
}

// The change runs before both signals, so their receivers read the new values. An empty function
// is allowed and only forces a rebuild.
void ProfileCentre::setSectionState(const std::function<void()>& change) {
    if (!shown()) return;
    if (change) change();
    emit changed();
    ++sectionRefresh_;
    emit sectionRefreshChanged(sectionRefresh_);
}

QCoro::Task<> ProfileCentre::applyPhoneChange(QString newPhone) {
    QPointer<ProfileCentre> self(this);
    QPointer<LoginManager> manager = manager_;
    // The old number must be read before updatePhone() runs, since the session holds the new one
    // afterwards and the files could no longer be found by it.
    const QString old = manager && manager->session() && !manager->session()->phone.isEmpty()
                            ? manager->session()->phone
                            : constructorPhone_;
    // Set before the first wait, so loads of the summary or the consent started meanwhile already
    // ask for the new number. constructorPhone_ keeps the old one.
    phone_ = newPhone;
    // The session and the files move whatever happens to the tab meanwhile.
    if (manager) co_await manager->updatePhone(newPhone);
    // Uses only locals and parameters, because the tab may have been destroyed during the previous
    // wait.
    co_await rekeyPhoneFiles(old, newPhone);
    if (self) self->setSectionState();
}

void ProfileCentre::setNickname(const QString& nickname) {
    nickname_ = nickname;
    emit changed();
}

void ProfileCentre::setAvatarUrl(const QString& avatarUrl) {
    avatarUrl_ = avatarUrl;
    emit changed();
}

QCoro::Task<ServiceStatus> requestNicknameSave(QString phone, QString nickname) {
    Json body = Json::object();
    body["phone"] = json::str(phone);
    body["nickname"] = json::str(nickname);
    // Only the status of the reply is handed back; its data is not looked at.
    const ServiceResult reply =
        co_await callService(ServiceMethod::post, u"/mosstally/user/update"_s, std::move(body),
                             {.reading = {.missingCode = codes::kUnknown,
                                          .codeForm = CodeForm::integerOnly,
                                          .strictCode = true,
                                          .successFlagCounts = false}});
    co_return reply.status();
}

QCoro::Task<QString> prepareAvatarPicture(QString path) {
    const QString folder = privateTempDir();
    // The path and folder are captured by value, so the worker thread shares no state with the
    // caller.
    QFuture<QString> work = QtConcurrent::run([path, folder]() -> QString {
        QImageReader reader(path);
        // Applies the orientation stored in the picture to the pixels, so that the re-encoded file
        // is upright by itself.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) return QString();
        // Only larger pictures are scaled, with their proportions kept: 2048 × 1024 becomes 512 ×
        // 256, and 300 × 200 stays as it is.
        if (image.width() > 512 || image.height() > 512)
            image = image.scaled(512, 512, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QString target =
            QDir(folder).filePath(u"avatar_pick_%1.jpg"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        // JPEG has no transparency, so the alpha channel is dropped first. A failed save returns
        // an empty path, just as an unreadable picture does, and both end in the same error after
        // the wait.
        return image.convertToFormat(QImage::Format_RGB32).save(target, "JPG", 85) ? target : QString();
    });
    const QString written = co_await work;
    if (written.isEmpty()) throw AppError(u"无法读取所选图片"_s);
    co_return written;
}

QCoro::Task<AvatarUploadResult> requestAvatarUpload(QString phone, QString picturePath) {
    AvatarUploadResult result;
    try {
        const HttpReply reply = co_await HttpService::uploadFile(u"/mosstally/user/avatar/upload"_s,
                                                                 {{u"phone"_s, phone}}, u"avatar"_s, picturePath);
        const ServiceResult read =
            readServiceReply(reply.statusCode, reply.body, {.successFlagCounts = false});
        // Assigns only the ServiceStatus part of the result; the address is filled in separately.
        static_cast<ServiceStatus&>(result) = read.status();
        result.address = ApiConfig::resolveAvatarUrl(json::text(json::member(read.data, "avatar_url")));
    } catch (const std::exception& e) {
        // An exception becomes a network failure in the result, so the caller has one kind of
        // outcome to handle.
        result.kind = ServiceStatus::Kind::network;
        result.error = errorText(e);
    }
    co_return result;
}

QCoro::Task<> saveAvatarToGallery(QString pickedFile, QString address) {
    QByteArray bytes;
    if (!pickedFile.isEmpty()) {
        QFile file(pickedFile);
        if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
        bytes = file.readAll();
    } else {
        // Only a whole 200 answer counts; an error page is no picture.
        const QString copy = co_await fetchToPrivateCopy(address, u"avatar_download_%1"_s.arg(QDateTime::currentMSecsSinceEpoch()));
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly)) throw AppError(file.errorString());
        bytes = file.readAll();
        // Closed before removal because some platforms refuse to delete an open file. The bytes
        // are already in memory.
        file.close();
        QFile::remove(copy);
    }
    // The bytes are decoded once as a test, before anything is written, so unreadable content
    // never reaches the gallery.
    if (QImage::fromData(bytes).isNull()) throw AppError(u"头像不是可读的图片"_s);
    const QString temporary =
        QDir(privateTempDir()).filePath(u"avatar_%1.jpg"_s.arg(QDateTime::currentMSecsSinceEpoch()));
    {
        QSaveFile out(temporary);
        // The checks run in order, so a short write never reaches commit() and QSaveFile then
        // leaves no file under the final name. The enclosing block ends its life before the copy
        // begins.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw AppError(out.errorString());
    }
    const QString gallery = QDir(AppPaths::instance().picturesDir()).filePath(u"青禾簿"_s);
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(gallery)) throw AppError(u"无法创建相册目录"_s);
    const QString target = QDir(gallery).filePath(QFileInfo(temporary).fileName());
    // QFile::copy does not overwrite, so a file already there under the same millisecond name
    // makes this fail instead of being replaced.
    if (!QFile::copy(temporary, target)) throw AppError(u"无法写入相册"_s);
}
