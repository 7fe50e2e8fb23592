/*
 * Builds and drives the profile tab: a header with picture, name and park line, entries that push
 * section pages, a logout and a filing line. The values shown come from ProfileCentre, whose
 * changed signal runs render to copy them into the labels and the avatar widget. Longer actions
 * are coroutines started through spawn; they wait for a page, a dialog or the service and then
 * write the result to the centre or the LoginManager. The tab can go away during such a wait, so
 * flows hold a QPointer to it, or copies of what they still need, and test shown() before they put
 * up a notice.
 */
#include "ui/profile/profile_page.h"

#include "ui/profile/export_dialog.h"
#include "ui/profile/avatar_dialog.h"
#include "ui/profile/nickname_dialog.h"

#include "base/app_settings.h"
#include "base/logger.h"
#include "base/spawn.h"
#include "core/foundation/session/login_manager.h"
#include "core/profile/export_archive.h"
#include "core/profile/profile_centre.h"
#include "core/record/earliest_record_date.h"
#include "base/app_error.h"
#include "base/clock.h"
#include "base/error_code.h"
#include "core/foundation/net/api_config.h"
#include "core/foundation/net/trusted_remote_asset.h"
#include "core/foundation/session/avatar_local_cache.h"
#include "platform/clipboard.h"
#include "platform/file_picker.h"
#include "platform/system_shell.h"
#include "ui/kit/app_colors.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/style_sheets.h"
#include "ui/kit/trusted_network_image.h"
#include "ui/ports/account_pages.h"
#include "ui/ports/acct_pages.h"
#include "ui/ports/attachment_pages.h"
#include "ui/ports/home_pages.h"
#include "ui/ports/ledger_pages.h"
#include "ui/ports/park_pages.h"
#include "ui/ports/profile_pages.h"
#include "ui/ports/recognition_pages.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The four section titles serve twice: as text on the entries and as keys that rowsBuilderOf
// compares. An entry whose title is not one of these constants gets no row builder.
const QString kAccountSection = u"账户设置"_s;
const QString kServiceSection = u"服务"_s;
const QString kVoiceSection = u"语音设置"_s;
const QString kAboutSection = u"关于"_s;
const QString kBrowserFailed = u"无法打开浏览器，请稍后重试"_s;

// A label that reports a click; the name line and the filing text.
class ClickableLabel : public QLabel {
public:
    explicit ClickableLabel(const QString& text, std::function<void()> onClick)
        : QLabel(text), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that took the press, even when the pointer has moved
        // off it. The rect() test therefore lets the user drag away to cancel the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
            // Runs a copy, because the action may destroy this label, and onClick_ with it, while
            // it is still running. The early return keeps the base class from being called on the
            // label afterwards.
            const auto action = onClick_;
            action();
            return;
        }
        QLabel::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

QWidget* personIcon(int size) {
    auto* label = new QLabel();
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(material_icons::icon(u"person"_s, Qt::white).pixmap(size * 6 / 10, size * 6 / 10));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

}  // namespace

// ---- the avatar ----

ProfileAvatar::ProfileAvatar(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(u"profileAvatar"_s);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

// The network picture is a child widget and lies over whatever paintEvent draws, so it has to be
// hidden while a picked picture is shown. A null image makes it visible again without loading it
// anew.
void ProfileAvatar::setPicked(const QImage& image) {
    picked_ = image;
    if (network_) network_->setVisible(picked_.isNull());
    update();
}

void ProfileAvatar::setAddress(const QString& url, const QString& storedUrl) {
    // render calls this on every change and on every resize of the header, so an unchanged address
    // must not start another load. The same address goes on only when it is not empty and its
    // image widget no longer exists.
    if (url == url_ && (network_ || url.isEmpty())) return;
    url_ = url;
    // The old widget is deleted later, from the event loop, as this call may be running inside one
    // of its own events. Clearing the pointer at once keeps setPicked from touching the outgoing
    // widget.
    if (network_) network_->deleteLater();
    network_ = nullptr;
    if (!url.isEmpty()) {
        // A picture that does not load leaves the person on the gradient, with a warning.
        auto errorBuilder = [storedUrl, size = size_](const QString& error, const QString&) -> QWidget* {
            // The warning names the address as stored, not the resolved one that was loaded. The
            // lambda holds the address and the size by value, since it can run long after
            // setAddress has returned.
            Logger::logWarn(u"⚠️ 头像网络图片加载失败: "_s + storedUrl + u", error: "_s +
                            error);
            return personIcon(size);
        };
        network_ = new TrustedNetworkImage(url, errorBuilder,
                                           {.width = size_, .height = size_, .fit = ImageFit::cover}, this);
        network_->setGeometry(0, 0, size_, size_);
        // The clip path in paintEvent covers only what the avatar itself paints; a child widget
        // needs its own mask to be round.
        network_->setMask(QRegion(0, 0, size_, size_, QRegion::Ellipse));
        // Without this the picture would take the mouse release and clicked() would not be
        // emitted.
        network_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // An address can arrive while a picked picture is on show; the new widget then starts
        // hidden.
        network_->setVisible(picked_.isNull());
    }
    update();
}

// Paints what lies under the network picture: the picked image, or else the gradient with the
// person. The address plays no part here, as the picture at it is drawn by the child widget on
// top.
void ProfileAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.setClipPath(circle);
    if (!picked_.isNull()) {
        // The image is scaled to cover the whole square and centred, so a picture that is not
        // square loses its overhang to the circular clip instead of being squeezed.
        painter.drawImage(fittedImageRect(picked_.size(), rect(), ImageFit::cover, Qt::AlignCenter), picked_);
        return;
    }
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0, QColor(0x26, 0xA6, 0x9A));
    gradient.setColorAt(1, AppColors::kTeal);
    painter.fillRect(rect(), gradient);
    const int icon = size_ * 6 / 10;
    // Division by 2.0 keeps the half pixel that centres an odd icon in an even square: at size 76
    // the icon is 45 wide and starts at (76 - 45) / 2.0 = 15.5.
    material_icons::paint(painter, QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon),
                          u"person", Qt::white);
}

void ProfileAvatar::mouseReleaseEvent(QMouseEvent* event) {
    // As with the labels, a release outside the widget cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// ---- the tab ----

ProfilePage::ProfilePage(const QString& phone, LoginManager& loginManager, const QString& avatarUrl,
                         int refreshTick, QWidget* parent)
    : QWidget(parent),
      phone_(phone),
      loginManager_(loginManager),
      centre_(new ProfileCentre(phone, loginManager, avatarUrl, refreshTick, this)) {
    // Its own part of the style, before any of its widgets is styled.
    StyleSheets::applyTo(this);
    setObjectName(u"profilePage"_s);
    // A QWidget subclass does not paint a background from a style sheet unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    // The order from here on matters. The centre gets its shown check before it starts work,
    // render needs the widgets made by buildView, and the signal is connected before start() so
    // that a change reported during start() is not missed.
    centre_->setShownCheck([this] { return shown(); });
    buildView();
    render();
    connect(centre_, &ProfileCentre::changed, this, &ProfilePage::render);
    centre_->start();
}

ProfilePage::~ProfilePage() = default;

bool ProfilePage::shown() const {
    // PageGuard takes a pointer that is not const, hence the cast; the guard lives only for this
    // one question.
    return PageGuard(const_cast<ProfilePage*>(this)).shown();
}

void ProfilePage::setRefreshTick(int tick) {
    centre_->setRefreshTick(tick);
}

// Makes the widgets and leaves the name, the park line and the picture empty; render fills them.
// It runs once, from the constructor, before anything else uses avatar_, name_ or park_.
void ProfilePage::buildView() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget();
    column->setObjectName(u"profileColumn"_s);
    outer->addWidget(column);
    keepCentredWithin(this, kPageMaxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 20, 16, 84);
    layout->setSpacing(14);

    // The header.
    auto* header = new QFrame();
    header->setObjectName(u"profileHeader"_s);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(18, 18, 18, 18);
    headerLayout->setSpacing(16);
    avatar_ = new ProfileAvatar(76);
    connect(avatar_, &ProfileAvatar::clicked, this, &ProfilePage::showAvatarDialog);
    // The layout makes the header the avatar's direct parent. render and eventFilter reach the
    // header through avatar_->parentWidget(), so putting another widget between the two would
    // break the width calculation and the resize handling.
    headerLayout->addWidget(avatar_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(8);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    name_ = new ClickableLabel(QString(), [this] { showEditNicknameDialog(); });
    name_->setObjectName(u"profileName"_s);
    nameRow->addWidget(name_);
    // The edit mark is a label of its own, so it stays whole and clickable when the name beside it
    // is cut.
    auto* edit = new ClickableLabel(QString(), [this] { showEditNicknameDialog(); });
    edit->setObjectName(u"profileNameEdit"_s);
    edit->setPixmap(material_icons::icon(u"edit"_s, AppColors::kHintGrey).pixmap(16, 16));
    nameRow->addWidget(edit);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto* parkLine = new QFrame();
    parkLine->setObjectName(u"profileParkLine"_s);
    parkLine->setMaximumWidth(260);
    auto* parkLayout = new QHBoxLayout(parkLine);
    parkLayout->setContentsMargins(8, 4, 10, 4);
    parkLayout->setSpacing(4);
    auto* forest = new QLabel();
    forest->setPixmap(material_icons::icon(u"forest"_s, QColor(0x7C, 0xB3, 0x42)).pixmap(16, 16));
    parkLayout->addWidget(forest);
    park_ = new QLabel();
    park_->setObjectName(u"profileParkText"_s);
    park_->setWordWrap(true);
    parkLayout->addWidget(park_, 1);
    texts->addWidget(parkLine, 0, Qt::AlignLeft);
    headerLayout->addLayout(texts, 1);
    layout->addWidget(header);
    // Installed only after the name, the park text and the avatar exist, because a resize of the
    // header runs render, which uses all three.
    header->installEventFilter(this);

    // The four entries; they scroll when the window is short.
    entries_ = new SettingsCard();
    entries_->setObjectName(u"profileEntries"_s);
    // The title is copied into the action, which outlives this function. The row builder is made
    // at the tap, so the section page gets a fresh one each time it is opened.
    const auto entry = [this](const QString& icon, const QString& title, const QString& subtitle) {
        return SettingsRow{icon, title, subtitle,
                           [this, title] { openProfileSection(title, rowsBuilderOf(title)); }};
    };
    entries_->setRows({
        entry(u"manage_accounts"_s, kAccountSection, u"手机号码、个人信息与账号安全"_s),
        entry(u"apps"_s, kServiceSection, u"数据导出导入、附件、账本与常用工具"_s),
        entry(u"record_voice_over"_s, kVoiceSection, u"语音播报语种、语速、音量与音色"_s),
        entry(u"info"_s, kAboutSection, u"版本信息、协议与隐私合规清单"_s),
    });
    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"profileEntriesScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* scrollContent = new QWidget();
    auto* scrollLayout = new QVBoxLayout(scrollContent);
    scrollLayout->setContentsMargins(0, 0, 0, 0);
    scrollLayout->addWidget(entries_);
    // The stretch takes the height left over, so the card stays at the top instead of being pulled
    // apart in a tall window.
    scrollLayout->addStretch(1);
    scroll->setWidget(scrollContent);
    // The only widget in the column with a stretch factor: it takes the spare height and gives it
    // up first, which keeps the logout and the filing line at the bottom.
    layout->addWidget(scroll, 1);

    // The logout.
    auto* logout = new QPushButton(material_icons::icon(u"logout"_s, AppColors::kExpenseRed), u"退出登录"_s);
    logout->setObjectName(u"profileLogout"_s);
    logout->setCursor(Qt::PointingHandCursor);
    connect(logout, &QPushButton::clicked, this, [this] { spawn(handleLogout(), this, [] {}); });
    layout->addWidget(logout);

    // The app-filing line.
    auto* filing = new QHBoxLayout();
    filing->setSpacing(4);
    filing->addStretch(1);
    auto* filingText =
        new ClickableLabel(u"App备案号："_s + AppSettings::appFilingNumber(), [this] { spawn(openWebAddress(QUrl(AppSettings::appFilingLookupUrl())), this, [] {}); });
    filingText->setObjectName(u"profileFilingText"_s);
    filing->addWidget(filingText);
    auto* copy = new QToolButton();
    copy->setObjectName(u"profileFilingCopy"_s);
    copy->setIcon(material_icons::icon(u"content_copy"_s, AppColors::kAxisGrey));
    copy->setIconSize(QSize(14, 14));
    copy->setCursor(Qt::PointingHandCursor);
    copy->setToolTip(u"复制备案号"_s);
    connect(copy, &QToolButton::clicked, this, [this] { copyFilingNumber(); });
    filing->addWidget(copy);
    filing->addStretch(1);
    layout->addLayout(filing);
}

// Copies the centre's state into the widgets. It may run at any time and any number of times, as
// it only sets values and setAddress ignores an address already shown.
void ProfilePage::render() {
    // Without a nickname the masked phone number stands in for it. The tooltip and the fullText
    // property keep the uncut text, since the label itself may hold a shortened one.
    const QString name = centre_->nickname().isEmpty() ? centre_->maskedPhone() : centre_->nickname();
    name_->setToolTip(name);
    name_->setProperty("fullText", name);
    // One line, cut with an ellipsis where the header has no room, the edit mark right after it.
    name_->ensurePolished();
    const QWidget* header = avatar_->parentWidget();
    // What the name may take: the header less the avatar, the two 18 px margins (36), the 16 px
    // gap between avatar and texts, and 28 for the edit mark of 16 with its gap of 6. A header 360
    // wide with an avatar of 76 leaves 360 - 76 - 36 - 16 - 28 = 204. The floor of 40 keeps the
    // width positive before the first layout.
    const int room = qMax(40, header->width() - avatar_->width() - 36 - 16 - 28);
    const int wanted = name_->fontMetrics().horizontalAdvance(name) + 2;
    // A short name gets just its own width, so the edit mark follows directly; a long one stops at
    // the room. Setting a fixed width resizes the label at once, so width() already has the new
    // value when the text is cut below.
    name_->setFixedWidth(qMin(wanted, room));
    name_->updateGeometry();
    name_->setText(name_->fontMetrics().elidedText(name, Qt::ElideRight, name_->width()));
    park_->setText(centre_->parkLine());
    // With no stored address the avatar gets an empty string, without asking for a resolved one.
    // The stored address goes along for the log message.
    avatar_->setAddress(centre_->avatarUrl().isEmpty() ? QString() : centre_->resolvedAvatarUrl(),
                        centre_->avatarUrl());
}

bool ProfilePage::eventFilter(QObject* watched, QEvent* event) {
    // The name line's room follows the header's width.
    if (watched == avatar_->parentWidget() && event->type() == QEvent::Resize) render();
    // The event is only watched; passing it on lets the header handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void ProfilePage::showTip(const QString& text) {
    if (!shown()) return;
    showAppToast(this, text, {.centered = true, .duration = 2000ms});
}

// ---- sections and rows ----

ProfileSectionPage* ProfilePage::openProfileSection(const QString& title,
                                                    ProfileSectionPage::RowsBuilder rowsBuilder) {
    // Looked up before the page is made, so nothing has to be freed when there is no navigator.
    // The caller then gets nullptr.
    Navigator* navigator = Navigator::of(this);
    if (!navigator) return nullptr;
    auto* page = new ProfileSectionPage(title, centre_, std::move(rowsBuilder));
    spawn(navigator->push(page), this, [](const QVariant&) {});
    return page;
}

// Turns a title into a function the section page can call again whenever it needs its rows. An
// unknown title gives an empty builder.
ProfileSectionPage::RowsBuilder ProfilePage::rowsBuilderOf(const QString& section) {
    QPointer<ProfilePage> self(this);
    QList<SettingsRow> (ProfilePage::*builder)() = nullptr;
    if (section == kAccountSection)
        builder = &ProfilePage::buildAccountSettingsRows;
    else if (section == kServiceSection)
        builder = &ProfilePage::buildServiceRows;
    else if (section == kVoiceSection)
        builder = &ProfilePage::buildVoiceRows;
    else if (section == kAboutSection)
        builder = &ProfilePage::buildAboutRows;
    if (!builder) return {};
    // The builder can outlive this tab, so it holds a QPointer and yields an empty list once the
    // tab is gone.
    return [self, builder]() -> QList<SettingsRow> {
        return self ? ((*self).*builder)() : QList<SettingsRow>{};
    };
}

// Takes over `page`: it goes to the navigator, or is deleted here when there is none. No value
// comes back for a null page or a missing navigator, which callers treat like a page closed
// without a result.
QCoro::Task<std::optional<QVariant>> ProfilePage::openPage(QWidget* page) {
    if (!page) co_return std::nullopt;
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        delete page;
        co_return std::nullopt;
    }
    co_return co_await navigator->push(page);
}

void ProfilePage::openAndForget(QWidget* page) {
    if (!page) return;
    spawn(openPage(page), this, [](const std::optional<QVariant>&) {});
}

// Builds the rows anew on each call, so the masked phone and the ranking subtitle show the
// centre's state at that moment. The ports are looked at inside the actions, at the tap; an empty
// one leads to a null page, which openAndForget ignores.
QList<SettingsRow> ProfilePage::buildAccountSettingsRows() {
    return {
        {u"phone"_s, u"手机号码"_s, centre_->maskedPhone(), [this] { spawn(changePhone(), this, [] {}); }},
        {u"badge"_s, u"个人信息"_s, u"设置所在位置、邮箱、性别、年龄、职业"_s,
         [this] {
             openAndForget(ProfilePages::personalInfo ? ProfilePages::personalInfo(phone_) : nullptr);
         }},
        {u"lock"_s, u"修改密码"_s, u"提升账户安全性"_s, [this] { spawn(changePassword(), this, [] {}); }},
        {u"leaderboard"_s, u"参与排行榜"_s,
         centre_->rankingAuthorized() ? u"已授权，管理参与排行项"_s : u"授权后参与排行榜"_s,
         [this] { spawn(rankingAuthorization(), this, [] {}); }},
        {u"delete_forever"_s, u"注销账号"_s, u"永久删除账号及其所有数据"_s,
         [this] {
             openAndForget(ProfilePages::accountDeletion
                               ? ProfilePages::accountDeletion(phone_, loginManager_)
                               : nullptr);
         }},
    };
}

QList<SettingsRow> ProfilePage::buildServiceRows() {
    return {
        {u"download"_s, u"导出数据"_s, u"导出记账数据为 Excel 文件"_s, [this] { showExportDialog(); }},
        {u"folder_open"_s, u"现有附件"_s, u"查看全部附件并分享到微信等"_s,
         [this] {
             openAndForget(AttachmentPages::existingAttachments
                               ? AttachmentPages::existingAttachments(phone_, std::nullopt, QString(), true)
                               : nullptr);
         }},
        {u"upload"_s, u"导入数据"_s, u"导入 xlsx/xls/txt 数据，AI 智能分析入库"_s,
         [this] {
             openAndForget(LedgerPages::billImport ? LedgerPages::billImport(phone_, loginManager_)
                                                   : nullptr);
         }},
        // The factory reads the session's current ledger at the tap.
        {u"account_balance_wallet"_s, u"支出阈值"_s, u"设置各类别月度支出上限"_s,
         [this] {
             openAndForget(LedgerPages::expenseThreshold
                               ? LedgerPages::expenseThreshold(phone_, loginManager_)
                               : nullptr);
         }},
        {u"book"_s, u"账本"_s, u"管理记账账本分类"_s,
         [this] {
             openAndForget(LedgerPages::ledgerSettings ? LedgerPages::ledgerSettings(phone_, loginManager_)
                                                       : nullptr);
         }},
        {u"verified"_s, u"合规账簿"_s, u"个体户建账、凭证、账簿、报表与申报口径"_s,
         [this] {
             openAndForget(AcctPages::acctLedgerPicker ? AcctPages::acctLedgerPicker(phone_) : nullptr);
         }},
        {u"bolt"_s, u"快捷键记账"_s, u"全局快捷键框选截屏识别记账"_s,
         [this] {
             openAndForget(RecognitionPages::autoBookkeepingSetup ? RecognitionPages::autoBookkeepingSetup() : nullptr);
         }},
    };
}

QList<SettingsRow> ProfilePage::buildVoiceRows() {
    return {
        {u"record_voice_over"_s, u"语音播报"_s, u"设置播报语种、语速、音量、音色"_s,
         [this] { openAndForget(RecognitionPages::ttsConfig ? RecognitionPages::ttsConfig(phone_) : nullptr); }},
    };
}

QList<SettingsRow> ProfilePage::buildAboutRows() {
    // Here the factory is copied when the rows are built, not looked up at the tap as in the other
    // sections. A port filled in later takes effect once the rows are built again.
    const auto page = [this](const std::function<QWidget*()>& factory) {
        return [this, factory] { openAndForget(factory ? factory() : nullptr); };
    };
    return {
        {u"info"_s, u"应用版本"_s, u"v"_s + AppSettings::appVersion(), {}},
        {u"description"_s, u"服务协议"_s, u"查看本应用的《服务协议》"_s, page(AccountPages::serviceAgreement),
         true},
        {u"privacy_tip"_s, u"隐私政策"_s, u"查看本应用的《隐私政策》"_s, page(AccountPages::privacyPolicy),
         true},
        {u"checklist"_s, u"个人信息收集清单"_s, u"查看个人信息收集使用清单"_s,
         page(ProfilePages::personalInfoCollectionList), true},
        {u"share"_s, u"第三方共享清单"_s, u"查看第三方信息共享清单"_s,
         page(ProfilePages::thirdPartySharingList), true},
        {u"description"_s, u"开源许可"_s, u"查看第三方开源组件许可证声明"_s,
         page(ProfilePages::thirdPartyLicenses), true},
        {u"email"_s, u"联系我们"_s, AppSettings::contactEmail(), [this] { copyContactEmail(); }, true},
        {u"public"_s, u"官方官网"_s, AppSettings::website(), [this] { spawn(openWebAddress(QUrl(AppSettings::website())), this, [] {}); }, true},
    };
}

// The page opened here returns the new number as its result. A missing, blank or whitespace-only
// result ends the flow with nothing changed.
QCoro::Task<> ProfilePage::changePhone() {
    if (!ProfilePages::changePhone) co_return;
    const std::optional<QVariant> result = co_await openPage(ProfilePages::changePhone(phone_));
    const QString next = result ? result->toString().trimmed() : QString();
    if (next.isEmpty() || !shown()) co_return;
    // Taken before the wait because the tab may be destroyed during it; after that its members can
    // no longer be read. The manager is held by reference, the new number is already a local copy.
    QPointer<ProfilePage> self(this);
    QPointer<Navigator> navigator = Navigator::of(this);
    LoginManager& manager = loginManager_;
    co_await centre_->applyPhoneChange(next);
    // The service answers only for the signed-in number, so the whole signed-in screen is built
    // again under it: a new home screen on 个人中心 with this section open.
    if (!self || !self->shown() || !navigator || !HomePages::homeAtProfile) co_return;
    QWidget* home = HomePages::homeAtProfile(next, manager);
    if (!home) co_return;
    navigator->replaceAll(home);
    // findChild searches the whole tree of the new home screen. The section is opened on the new
    // tab with a builder from that tab, since one from this tab would give the old tab's rows.
    if (auto* profile = home->findChild<ProfilePage*>())
        profile->openProfileSection(kAccountSection, profile->rowsBuilderOf(kAccountSection));
}

QCoro::Task<> ProfilePage::changePassword() {
    if (!ProfilePages::changePassword) co_return;
    const std::optional<QVariant> result = co_await openPage(ProfilePages::changePassword(phone_));
    // The type is checked first because QVariant converts freely: a string such as "done" would
    // also read as true. Only a real bool true counts as a changed password.
    if (!result || result->typeId() != QMetaType::Bool || !result->toBool() || !shown()) co_return;
    showAppToast(this, u"密码修改成功"_s, {.backgroundColor = AppColors::kSuccess, .duration = 2000ms});
}

QCoro::Task<> ProfilePage::rankingAuthorization() {
    if (!ParkPages::rankingAuthorization) co_return;
    co_await openPage(ParkPages::rankingAuthorization(phone_));
    if (!shown()) co_return;
    // The result of the page is not looked at; the state is fetched again in any case, as it may
    // have been changed there.
    co_await centre_->fetchRankingAuthorization();
}

void ProfilePage::copyContactEmail() {
    // A second tap while the notice is up is ignored.
    if (emailCopyShowing_) return;
    emailCopyShowing_ = true;
    Clipboard::instance().setText(AppSettings::contactEmail());
    AppToastBar bar;
    bar.text = u"邮箱已复制到剪贴板"_s;
    bar.margin = QMargins(20, 0, 20, 20);
    bar.cornerRadius = 12;
    bar.behavior = AppToastBehavior::floating;
    bar.duration = 2000ms;
    AppToast* toast = AppToastHost::of(this)->show(appToastBar(bar));
    QPointer<ProfilePage> self(this);
    // Frees the flag for the next tap. It is tied to the end of the toast object rather than to a
    // timer, so it also works when the notice goes away early. The toast can outlive the tab,
    // hence the QPointer.
    const auto closed = [self] {
        if (self) self->emailCopyShowing_ = false;
    };
    if (toast)
        connect(toast, &QObject::destroyed, this, closed);
    else
        closed();
}

// The address is taken by value so that it lives in the coroutine's own frame. Callers pass a
// temporary, and a reference to it would dangle after the first suspension.
QCoro::Task<> ProfilePage::openWebAddress(QUrl address) {
    QPointer<ProfilePage> self(this);
    const SystemShellResult opened = co_await SystemShell::instance().openWebAddress(std::move(address));
    if (self && !opened.ok) self->showTip(kBrowserFailed);
}

void ProfilePage::copyFilingNumber() {
    Clipboard::instance().setText(AppSettings::appFilingNumber());
    if (!shown()) return;
    showAppToast(this, u"备案号已复制"_s, {.centered = true, .duration = 1000ms});
}


QCoro::Task<> ProfilePage::handleLogout() {
    const bool confirmed = co_await showConfirmDialog(this, {.title = u"确认退出"_s,
                                                             .message = u"确定要退出登录吗？"_s,
                                                             .confirmText = u"退出登录"_s,
                                                             .destructive = true,
                                                             .confirmKey = u"profileLogoutConfirm"_s});
    if (!confirmed) co_return;
    QPointer<ProfilePage> self(this);
    // The manager and the phone number are taken out of the tab before the wait, so the steps
    // after it do not depend on the tab's members.
    LoginManager& manager = loginManager_;
    const QString phone = phone_;
    co_await manager.clearLoginState();
    // The login state is already cleared by now. Without a shown tab or a sign-in port the flow
    // ends there and no page is replaced.
    if (!self || !self->shown() || !AccountPages::login) co_return;
    Navigator* navigator = Navigator::of(self);
    if (navigator) navigator->replaceAll(AccountPages::login(manager, phone));
}

// Offers the actions for the current picture. The address stays empty when a picked file takes its
// place, when none is stored, or when the resolved one is not a trusted asset address.
void ProfilePage::showAvatarDialog() {
    QString address;
    if (pickedAvatarFile_.isEmpty() && !centre_->avatarUrl().isEmpty() &&
        isTrustedRemoteAssetUrl(centre_->resolvedAvatarUrl()))
        address = centre_->resolvedAvatarUrl();
    QPointer<ProfilePage> self(this);
    spawn(showAvatarActions(this, pickedAvatarFile_, address), this, [self](std::optional<int> chosen) {
        if (!self || !chosen) return;
        // 0 picks a new picture and any other number saves the current one; a dialog closed
        // without a choice gives no value and starts nothing.
        if (*chosen == 0)
            spawn(self->pickAvatar(), self.data(), [] {});
        else
            spawn(self->saveAvatar(), self.data(), [] {});
    });
}

// The new picture is shown before the upload is answered. Success keeps it, while a refusal or a
// network failure takes it back. The picker and the preparation of the picture may throw, and both
// end in the one handler below.
QCoro::Task<> ProfilePage::pickAvatar() {
    QPointer<ProfilePage> self(this);
    QString picked;
    try {
        const std::optional<QString> chosen =
            co_await FilePicker::instance().pickFile({u"图片"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"bmp"_s}});
        if (!chosen) co_return;
        picked = co_await prepareAvatarPicture(*chosen);
    } catch (const std::exception& e) {
        const QString error = errorText(e);
        Logger::logError(u"选择头像失败: "_s + error);
        if (!self || !self->shown()) co_return;
        // The error is judged by words in its text, in lower case so that "Permission denied"
        // matches. The cancel test comes first: an error that mentions both is taken as the user's
        // own choice and shows no notice.
        const QString lower = error.toLower();
        if (lower.contains(u"cancelled") || lower.contains(u"canceled")) co_return;
        const bool permission = lower.contains(u"permission") || lower.contains(u"denied");
        showAppToast(this, permission ? u"请在系统设置中允许相册权限"_s : u"选择头像失败，请检查相册权限"_s,
                     {.duration = 1000ms});
        co_return;
    }
    if (!self || !self->shown()) co_return;
    // The path and the avatar's image must change together: showAvatarDialog and saveAvatar go by
    // the path, the header by the image.
    pickedAvatarFile_ = picked;
    avatar_->setPicked(QImage(picked));
    const AvatarUploadResult reply = co_await requestAvatarUpload(phone_, picked);
    if (!self || !self->shown()) co_return;
    if (reply.isOk()) {
        const QString& address = reply.address;
        // An accepted upload may come without an address. The picked picture then simply stays,
        // and neither the centre, the cache nor the login data is changed.
        if (!address.isEmpty()) {
            centre_->setAvatarUrl(address);
            co_await AvatarLocalCache::instance().updateFromFile(address, picked);
            // Not awaited, so the success notice does not wait for it.
            spawn(loginManager_.updateAvatarUrl(address), u"个人中心"_s);
        }
        if (self && self->shown()) showAppToast(this, u"头像更新成功"_s, {.centered = true, .duration = 2000ms});
        co_return;
    }
    // The previous picture comes back.
    pickedAvatarFile_.clear();
    avatar_->setPicked(QImage());
    if (reply.isRefused()) {
        const int code = int(reply.code);
        // A code with an entry in the table shows its own message, any other the general one. A
        // reply that is neither accepted nor refused falls through to the network message.
        showAppToast(this, ErrorCode::contains(code) ? ErrorCode::getMessage(code) : u"头像上传失败"_s,
                     {.duration = 4000ms});
        co_return;
    }
    showAppToast(this, u"网络异常，头像上传失败"_s, {.duration = 4000ms});
}

QCoro::Task<> ProfilePage::saveAvatar() {
    QPointer<ProfilePage> self(this);
    // With a picked file the two address checks are skipped, as there is a picture to save
    // whatever the address is. Without one, an empty stored address means no avatar, and an empty
    // resolved one means the stored address could not be used.
    if (pickedAvatarFile_.isEmpty()) {
        if (centre_->avatarUrl().isEmpty()) {
            showAppToast(this, u"暂无头像可保存"_s, {.duration = 4000ms});
            co_return;
        }
        if (centre_->resolvedAvatarUrl().isEmpty()) {
            showAppToast(this, u"头像地址无效"_s, {.duration = 4000ms});
            co_return;
        }
    }
    try {
        // Failure is reported by an exception; returning normally means the picture is in the
        // gallery.
        co_await saveAvatarToGallery(pickedAvatarFile_, centre_->resolvedAvatarUrl());
        if (self && self->shown()) showAppToast(this, u"已保存到系统相册"_s, {.duration = 2000ms});
    } catch (const std::exception& e) {
        Logger::logError(u"保存图片到相册失败"_s, {.error = errorText(e)});
        if (self && self->shown()) showAppToast(this, u"保存失败，请稍后重试"_s, {.duration = 2000ms});
    }
}

void ProfilePage::showEditNicknameDialog() {
    spawn(editNickname(), this, [] {});
}

void ProfilePage::showError(const QString& text) {
    if (!shown()) return;
    showAppToast(this, text, {.backgroundColor = AppColors::kError, .duration = 3000ms});
}

// Shows the new name at once and asks the service afterwards. The old name comes back only on a
// refusal; when no answer can be read, it is unknown whether the service has stored the new one.
QCoro::Task<> ProfilePage::editNickname() {
    QPointer<ProfilePage> self(this);
    const std::optional<QString> typed = co_await showNicknameDialog(this, centre_->nickname());
    // A dismissed dialog, an empty text and an unchanged name all end here without a request.
    if (!self || !typed || typed->isEmpty() || *typed == centre_->nickname() || !shown()) co_return;
    QString phone = phone_;
    // Falls back to the number of the signed-in session when the tab was made without one.
    if (phone.isEmpty() && loginManager_.session()) phone = loginManager_.session()->phone;
    // Must be read before setNickname, as it is the only copy left to go back to after a refusal.
    const QString old = centre_->nickname();
    const QString next = *typed;
    centre_->setNickname(next);
    LoginManager& manager = loginManager_;
    const ServiceStatus reply = co_await requestNicknameSave(phone, next);
    if (!self || !self->shown()) co_return;
    if (reply.isOk()) {
        // The login data takes the new name only after the service has accepted it, so a refused
        // name does not get there. This is a further wait, and the tab is tested again after it.
        co_await manager.updateNickname(next);
        if (!self || !self->shown()) co_return;
        showAppToast(this, u"昵称修改成功"_s,
                     {.backgroundColor = AppColors::kSuccess, .centered = true, .duration = 1000ms});
        co_return;
    }
    if (reply.isRefused()) {
        centre_->setNickname(old);
        showError(ErrorCode::getMessage(int(reply.code)));
        co_return;
    }
    // No answer that could be read: the new name stays shown.
    showError(u"网络连接失败，请稍后重试"_s);
}

void ProfilePage::showExportDialog() {
    spawn(exportFlow(), this, [] {});
}

// Gathers what the dialog needs, lets it run the export and deals with the outcome once it has
// closed.
QCoro::Task<> ProfilePage::exportFlow() {
    const PageGuard page = guardPage(this);
    const QList<LedgerScopeOption> options = co_await page(loadExportLedgerOptions(phone_));
    std::optional<QDate> first = centre_->earliestRecordDate();
    // The date kept in the centre saves a request. Only when it is missing, and there is a phone
    // number to ask for, is it fetched, then stored for the next export. If still unknown, the
    // range starts at 2019-01-01.
    if (!first && !phone_.isEmpty()) {
        first = co_await page(fetchEarliestRecordDate(phone_));
        if (first) centre_->setEarliestRecordDate(*first);
    }
    const QDate today = Clock::instance().now().date();
    // What the export came to, read once the dialog has closed.
    auto outcome = std::make_shared<std::optional<ExportOutcome>>();
    QPointer<ProfilePage> self(this);
    auto* dialog = new ExportDialog(
        this, phone_, options, today, first.value_or(QDate(2019, 1, 1)),
        [self, outcome](ExportRequest request, std::function<bool()> isCancelled) -> QCoro::Task<> {
            *outcome = co_await buildExportArchive(std::move(request), std::move(isCancelled),
                                                   [self] { return self && self->shown(); });
            // Nobody is left to save it.
            if (!self && (*outcome)->archive) QFile::remove((*outcome)->archive->path);
        });
    co_await openDialog(dialog);
    // An empty outcome means the dialog was closed with no finished export, so there is nothing to
    // report.
    if (!self || !*outcome) co_return;
    ExportOutcome result = std::move(**outcome);
    // No archive means a failure or nothing to export; the outcome's text says which, and an empty
    // text is passed over in silence.
    if (!result.archive) {
        if (!result.toast.isEmpty()) showTip(result.toast);
        co_return;
    }
    co_await shareOrSaveExport(result.archive->name, result.archive->path, result.notices);
}

// Takes its arguments by value, as they must last across the waits. From here on this flow is
// responsible for the temporary archive.
QCoro::Task<> ProfilePage::shareOrSaveExport(QString name, QString archivePath, QStringList notices) {
    QPointer<ProfilePage> self(this);
    std::optional<QString> target;
    try {
        target = co_await FilePicker::instance().saveFile({u"ZIP 压缩包"_s, {u"zip"_s}}, name);
    } catch (const std::exception& e) {
        // A picker that throws leaves `target` empty and so ends like one the user dismissed: a
        // line in the log, no notice.
        Logger::logWarn(u"个人中心可选操作失败（已忽略）："_s + errorText(e));
    }
    // The temporary file is removed here because no later step will run, be it for lack of a
    // target or because the tab is no longer shown.
    if (!target || !self || !self->shown()) {
        QFile::remove(archivePath);
        co_return;
    }
    const std::optional<QString> failed = co_await saveExportArchive(archivePath, *target);
    if (!self) co_return;
    // A value is the error text and goes to the log only, while the user sees a general notice; no
    // value means the copy succeeded.
    if (failed) {
        Logger::logError(u"❌ 导出文件写入失败: "_s + *failed);
        self->showTip(u"导出失败，请稍后重试"_s);
        co_return;
    }
    // The success line goes first and the notices of the export follow, one per line: two notices
    // make a tip of three lines.
    notices.prepend(u"导出成功"_s);
    self->showTip(notices.join(u'\n'));
}
