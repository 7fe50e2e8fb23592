#pragma once

#include "ui/kit/trusted_network_image.h"
#include "ui/profile/profile_section_page.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class LoginManager;
class ProfileCentre;
class QLabel;
class QVBoxLayout;

// The round picture of the header: a picked local picture, else the picture at a trusted address,
// else a white person on the teal gradient (also when the address fails to load).
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    explicit ProfileAvatar(int size, QWidget* parent = nullptr);
    // Shows `image` (a picked file); a null image goes back to the address.
    void setPicked(const QImage& image);
    // Shows the picture at `url` ("" for none); `storedUrl` names it in the failure's warning.
    void setAddress(const QString& url, const QString& storedUrl);
    QString address() const { return url_; }
    bool showsPicked() const { return !picked_.isNull(); }
    TrustedNetworkImage* networkImage() const { return network_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int size_;
    QImage picked_;
    QString url_;
    QPointer<TrustedNetworkImage> network_;
};

// "个人中心", the sixth tab of the home screen: the header (avatar, name, park summary), the four
// entries that open the section pages "账户设置", "服务", "语音设置" and "关于", the logout, and the
// app-filing line. Its state and service work live in ProfileCentre; the rows open the other
// areas' pages through their ports (a row whose port is empty opens nothing).
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    ProfilePage(const QString& phone, LoginManager& loginManager, const QString& avatarUrl, int refreshTick,
                QWidget* parent = nullptr);
    ~ProfilePage() override;

    ProfileCentre& centre() const { return *centre_; }
    // The home screen's refresh tick; a changed one reloads.
    void setRefreshTick(int tick);

    // Pushes a section page with `title` and one of the four row builders; not awaited.
    ProfileSectionPage* openProfileSection(const QString& title, ProfileSectionPage::RowsBuilder rowsBuilder);
    QList<SettingsRow> buildAccountSettingsRows();
    QList<SettingsRow> buildServiceRows();
    QList<SettingsRow> buildVoiceRows();
    QList<SettingsRow> buildAboutRows();
    // The builder of a section by its title ("账户设置", "服务", "语音设置", "关于").
    ProfileSectionPage::RowsBuilder rowsBuilderOf(const QString& section);

    // The logout question, then a local logout and the sign-in page as the only page.
    QCoro::Task<> handleLogout();
    // The tab's plain notice: centred, 2 s, only while the tab is shown.
    void showTip(const QString& text);

    // The avatar, the nickname and the export: their dialogs.
    void showAvatarDialog();
    void showEditNicknameDialog();
    void showExportDialog();
    // Picks a picture, shows it at once and uploads it as the avatar.
    QCoro::Task<> pickAvatar();
    // The avatar into the user's gallery.
    QCoro::Task<> saveAvatar();

    ProfileAvatar* avatar() const { return avatar_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* parkLabel() const { return park_; }
    SettingsCard* entryCard() const { return entries_; }
    bool emailCopyShowing() const { return emailCopyShowing_; }
    // The picture just picked (shown instead of the network picture); "" when none.
    QString pickedAvatarFile() const { return pickedAvatarFile_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildView();
    void render();
    bool shown() const;
    // Pushes the page a row opens and hands back its result; nothing for an empty port.
    QCoro::Task<std::optional<QVariant>> openPage(QWidget* page);
    void openAndForget(QWidget* page);
    QCoro::Task<> changePhone();
    QCoro::Task<> changePassword();
    QCoro::Task<> rankingAuthorization();
    // The nickname dialog, then the save of a changed nickname.
    QCoro::Task<> editNickname();
    // The profile's error toast: red, floating, 3 s, only while shown.
    void showError(const QString& text);
    // The export dialog, then the save of its archive.
    QCoro::Task<> exportFlow();
    // Asks where to keep the archive ("ZIP 压缩包", the suggested name as given) and copies it
    // there; the temporary archive goes in every case. "导出成功", or "导出失败，请稍后重试" when the
    // file cannot be written.
    QCoro::Task<> shareOrSaveExport(QString name, QString archivePath, QStringList notices);
    void copyContactEmail();
    void openWebSite();
    void copyFilingNumber();
    void openFilingLookup();

    QString phone_;
    LoginManager& loginManager_;
    ProfileCentre* centre_;
    ProfileAvatar* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* park_ = nullptr;
    SettingsCard* entries_ = nullptr;
    bool emailCopyShowing_ = false;
    QString pickedAvatarFile_;
};
