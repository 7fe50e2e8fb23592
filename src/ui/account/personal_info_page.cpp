/*
 * Shows the user's optional profile as a form and sends the edited values back. On opening, the
 * profile and the region tree load side by side, and finishLoadingStep() reveals the form or the
 * failure view once both have ended. The place and the gender live in region_ and gender_, not in
 * their dropdowns: a region pick changes region_ and redrawRegion() then refills the boxes from
 * it. Age, occupation and e-mail live in their line edits. save() checks the age, gathers
 * everything through formValues() and, when the answer says saved, closes the page after a short
 * delay.
 */
#include "ui/account/personal_info_page.h"

#include "base/spawn.h"
#include "base/ticker.h"
#include "ui/account/occupation_picker.h"
#include "ui/account/sign_in_widgets.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/load_state_stack.h"
#include "ui/kit/material_icons.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_guard.h"
#include "ui/kit/page_scaffold.h"
#include "ui/kit/spinner.h"
#include "ui/kit/ui_kit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

constexpr int kOccupationMaxLength = 20;
constexpr std::chrono::milliseconds kTipLife = 2000ms;

QComboBox* makeDropdown(const QString& objectName) {
    auto* box = new QComboBox();
    box->setObjectName(objectName);
    // Long names are cut with an ellipsis instead of widening the row.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->view()->setTextElideMode(Qt::ElideRight);
    box->setMaxVisibleItems(12);
    return box;
}

// A card's heading: an icon and a title.
QWidget* cardHeading(QAnyStringView icon, const QString& title) {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* mark = new QLabel();
    mark->setPixmap(material_icons::icon(icon, AppColors::kTeal).pixmap(20, 20));
    layout->addWidget(mark);
    auto* text = new QLabel(title);
    text->setObjectName(QStringLiteral("cardTitle"));
    QFont font = text->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() + 1);
    text->setFont(font);
    layout->addWidget(text, 1);
    return row;
}

const QString kOccupationHint = QStringLiteral("选填，可手动填写或点右侧选职业");

// A line edit whose hint stands inside it while it fits, and otherwise, whole and wrapped, in a
// grey line under it (the field then says only "选填"), so a narrow window cuts no hint.
class FittedHintEdit : public QLineEdit {
public:
    // hint_ must stay declared before below_: the label is built from it, and the parameter has
    // already been moved from by then. The label has no parent yet, so the caller has to place
    // hintBelow() in a layout; shown without a parent it would be a window of its own.
    explicit FittedHintEdit(QString hint) : hint_(std::move(hint)), below_(new QLabel(hint_)) {
        below_->setObjectName(QStringLiteral("occupationHintBelow"));
        below_->setWordWrap(true);
        below_->setTextFormat(Qt::PlainText);
        below_->hide();
        setPlaceholderText(hint_);
    }
    QLabel* hintBelow() const { return below_; }
    // What shows and hides with the hint under the field (its row); the hint itself by default.
    void setHintHolder(QWidget* holder) { holder_ = holder; }

protected:
    // Decides again at each resize where the hint goes. The room is the style's contents rectangle
    // less the text margins, and the hint needs 4 pixels more than its own width: with 200 pixels
    // and no margins, a hint 196 wide stays inside and one of 197 moves below.
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect text = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        const QMargins margins = textMargins();
        // The line edit's own inner margin on each side of its text.
        const bool fits =
            fontMetrics().horizontalAdvance(hint_) + 4 <= text.width() - margins.left() - margins.right();
        setPlaceholderText(fits ? hint_ : QStringLiteral("选填"));
        (holder_ ? holder_ : below_)->setVisible(!fits);
    }

private:
    QString hint_;
    QLabel* below_;
    QWidget* holder_ = nullptr;
};

}  // namespace

// The connections are made after the boxes have their first values, and redrawRegion() comes near
// the end because it touches the spinner and rows that are created in this body, not in the
// initializer list.
PersonalInfoPage::PersonalInfoPage(const QString& phone, QWidget* parent)
    : QWidget(parent),
      phone_(phone),
      provinceBox_(makeDropdown(QStringLiteral("provinceBox"))),
      cityBox_(makeDropdown(QStringLiteral("cityBox"))),
      districtBox_(makeDropdown(QStringLiteral("districtBox"))),
      streetBox_(makeDropdown(QStringLiteral("streetBox"))),
      currentPlace_(new QLabel()),
      genderBox_(makeDropdown(QStringLiteral("genderBox"))),
      ageEdit_(new QLineEdit()),
      occupationEdit_(new FittedHintEdit(kOccupationHint)),
      occupationPick_(new QToolButton()),
      emailEdit_(new QLineEdit()),
      saveButton_(primaryButton(QStringLiteral("保存"))) {
    setObjectName(QStringLiteral("personalInfoPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new AppBar(QStringLiteral("个人信息")));

    auto* scroll = new ScrollColumn(ScrollColumn::kReadingWidth);
    scroll->setObjectName(QStringLiteral("personalInfoScroll"));
    scroll->column()->setContentsMargins(16, 12, 16, 24);
    scroll->column()->setSpacing(12);

    // The location card.
    auto* location = new Card();
    location->body()->setContentsMargins(16, 14, 16, 16);
    location->body()->setSpacing(8);
    location->body()->addWidget(cardHeading(u"location_on", QStringLiteral("所在位置")));
    auto* note = new QLabel(QStringLiteral("选择省/市/区/街道（城镇），数据内置无需联网"));
    note->setObjectName(QStringLiteral("locationNote"));
    note->setWordWrap(true);
    location->body()->addWidget(note);
    regionLoading_ = new Spinner(nullptr, Spinner::Tone::accent, 18);
    regionLoading_->setObjectName(QStringLiteral("regionLoading"));
    location->body()->addWidget(regionLoading_, 0, Qt::AlignLeft);
    regionRows_ = new QWidget();
    auto* rows = new QVBoxLayout(regionRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    provinceRow_ = formRow(QStringLiteral("省份"), provinceBox_);
    cityRow_ = formRow(QStringLiteral("城市"), cityBox_);
    districtRow_ = formRow(QStringLiteral("区县"), districtBox_);
    streetRow_ = formRow(QStringLiteral("街道"), streetBox_);
    for (QWidget* row : {provinceRow_, cityRow_, districtRow_, streetRow_}) rows->addWidget(row);
    currentPlace_->setObjectName(QStringLiteral("currentPlace"));
    currentPlace_->setWordWrap(true);
    currentPlace_->setTextFormat(Qt::PlainText);
    rows->addWidget(currentPlace_);
    location->body()->addWidget(regionRows_);
    scroll->column()->addWidget(location);

    // The basic details.
    auto* basics = new Card();
    basics->body()->setContentsMargins(16, 14, 16, 16);
    basics->body()->setSpacing(8);
    basics->body()->addWidget(cardHeading(u"badge", QStringLiteral("基本资料")));
    genderBox_->addItems({QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("保密")});
    genderBox_->setCurrentText(gender_);
    basics->body()->addWidget(formRow(QStringLiteral("性别"), genderBox_));
    ageEdit_->setObjectName(QStringLiteral("ageEdit"));
    ageEdit_->setPlaceholderText(QStringLiteral("选填，0~120"));
    ageEdit_->setInputMethodHints(Qt::ImhDigitsOnly);
    // This limits only the characters: 999 can still be typed. save() passes the text to
    // validatePersonalInfoAge() before anything is sent.
    ageEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), ageEdit_));
    ageEdit_->setMaxLength(3);
    basics->body()->addWidget(formRow(QStringLiteral("年龄"), ageEdit_));
    occupationEdit_->setObjectName(QStringLiteral("occupationEdit"));
    occupationEdit_->setMaxLength(kOccupationMaxLength);
    occupationPick_->setObjectName(QStringLiteral("occupationPick"));
    occupationPick_->setToolTip(QStringLiteral("从职业列表选择"));
    occupationPick_->setIcon(material_icons::icon(u"work_outline", AppColors::kTeal));
    occupationPick_->setIconSize(QSize(22, 22));
    occupationPick_->setAutoRaise(true);
    occupationPick_->setCursor(Qt::PointingHandCursor);
    auto* occupation = new QWidget();
    auto* occupationLayout = new QHBoxLayout(occupation);
    occupationLayout->setContentsMargins(0, 0, 0, 0);
    occupationLayout->setSpacing(6);
    occupationLayout->addWidget(occupationEdit_, 1);
    occupationLayout->addWidget(occupationPick_);
    basics->body()->addWidget(formRow(QStringLiteral("职业"), occupation));
    // Under the field, level with it.
    auto* hintRow = formRow(QString(), static_cast<FittedHintEdit*>(occupationEdit_)->hintBelow());
    hintRow->setObjectName(QStringLiteral("occupationHintRow"));
    hintRow->hide();
    // The edit's constructor hid the label itself, and a widget hidden explicitly stays hidden
    // when its parent is shown. It is therefore shown here inside the hidden row, and from now on
    // the edit toggles the whole row, so no blank line is left when the hint fits.
    static_cast<FittedHintEdit*>(occupationEdit_)->hintBelow()->show();
    static_cast<FittedHintEdit*>(occupationEdit_)->setHintHolder(hintRow);
    basics->body()->addWidget(hintRow);
    emailEdit_->setObjectName(QStringLiteral("emailEdit"));
    emailEdit_->setPlaceholderText(QStringLiteral("选填，如 name@example.com"));
    emailEdit_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    basics->body()->addWidget(formRow(QStringLiteral("邮箱"), emailEdit_));
    scroll->column()->addWidget(basics);

    saveButton_->setObjectName(QStringLiteral("saveButton"));
    saveButton_->setFixedHeight(46);
    scroll->column()->addWidget(saveButton_);
    scroll->column()->addStretch(1);

    body_ = new LoadStateStack(scroll, {.failedIcon = QStringLiteral("cloud_off"),
                                        .failedKey = QStringLiteral("infoReadFailed"),
                                        .retryKey = QStringLiteral("infoRetry")});
    outer->addWidget(body_, 1);

    // activated is emitted only when the user picks an entry, not when code changes the index.
    // Filling the form therefore does not run these handlers, and fillForm() has to set gender_
    // itself.
    connect(genderBox_, &QComboBox::activated, this,
            [this](int index) { gender_ = genderBox_->itemText(index); });
    connect(provinceBox_, &QComboBox::activated, this, [this](int index) {
        region_.provinceChanged(RegionData::instance(), provinceBox_->itemText(index));
        redrawRegion();
    });
    connect(cityBox_, &QComboBox::activated, this, [this](int index) {
        region_.cityChanged(RegionData::instance(), cityBox_->itemText(index));
        redrawRegion();
    });
    connect(districtBox_, &QComboBox::activated, this, [this](int index) {
        region_.districtChanged(RegionData::instance(), districtBox_->itemText(index));
        redrawRegion();
    });
    connect(streetBox_, &QComboBox::activated, this, [this](int index) {
        region_.streetChanged(streetBox_->itemText(index));
        redrawRegion();
    });
    connect(occupationPick_, &QToolButton::clicked, this,
            [this] { spawn(showOccupationPicker(), this, [] {}); });
    connect(saveButton_, &QPushButton::clicked, this, [this] {
        // saving_ drops a click made while an earlier save is still waiting for its answer.
        if (!saving_ && infoRead_) spawn(save(), this, [] {});
    });
    // Only the profile is read again. The failure view appears after both loads have ended, so
    // regionDone_ is already true and finishLoadingStep() waits for infoDone_ alone.
    connect(body_, &LoadStateStack::retryRequested, this, [this] {
        infoDone_ = false;
        loading_ = true;
        body_->showLoading();
        spawn(loadUserInfo(), this, [this] { finishLoadingStep(); });
    });
    redrawRegion();
    // Once the page is on its navigator: a tree loaded earlier answers at once, and work that
    // finishes before the page is shown would be dropped as if the page had gone.
    QTimer::singleShot(0, this, &PersonalInfoPage::loadAll);
}

void PersonalInfoPage::loadAll() {
    loading_ = true;
    body_->showLoading();
    // Both start at once; the body shows when both have finished, whichever comes first.
    spawn(loadRegionData(), this, [this] {
        regionDone_ = true;
        finishLoadingStep();
    });
    spawn(loadUserInfo(), this, [this] { finishLoadingStep(); });
}

// Called at the end of each load; the first call finds the other flag still false and returns, the
// second switches the view. Only infoRead_ chooses between form and failure: a region tree that
// could not be loaded still lets the form appear.
void PersonalInfoPage::finishLoadingStep() {
    if (!infoDone_ || !regionDone_ || !Navigator::isShown(this)) return;
    loading_ = false;
    if (infoRead_) {
        body_->showContent();
    } else {
        body_->showFailed(QStringLiteral("个人信息读取失败"));
    }
}

QCoro::Task<> PersonalInfoPage::loadUserInfo() {
    const PageGuard page = guardPage(this);
    const std::optional<PersonalInfo> info = co_await page(fetchPersonalInfo(phone_));
    // Set before the result is looked at, so that a failed read also ends the wait; infoRead_
    // stays false and tells the two outcomes apart.
    infoDone_ = true;
    if (!info) co_return;
    infoRead_ = true;
    fillForm(*info);
}

// The two loads may end in either order, and the one that ends second joins the saved place to the
// tree. If the profile came first, region_ already holds its names and is refreshed here; if the
// tree came first, fillForm() sees regionReady_ and refreshes after storing the names.
QCoro::Task<> PersonalInfoPage::loadRegionData() {
    const PageGuard page = guardPage(this);
    try {
        co_await page(RegionData::instance().load());
        regionReady_ = true;
    } catch (const AppError&) {
        // The location card keeps its small progress mark; the rest of the form works.
        regionReady_ = false;
    }
    if (regionReady_) region_.refreshFromSaved(RegionData::instance());
    redrawRegion();
}

void PersonalInfoPage::fillForm(const PersonalInfo& info) {
    gender_ = info.gender;
    genderBox_->setCurrentText(gender_);
    ageEdit_->setText(info.age);
    occupationEdit_->setText(info.occupation);
    emailEdit_->setText(info.email);
    // The names are stored even while the tree is not ready, so loadRegionData() can pick them up
    // later and formValues() can send them back.
    region_.province = info.province;
    region_.city = info.city;
    region_.district = info.district;
    region_.street = info.street;
    if (regionReady_) region_.refreshFromSaved(RegionData::instance());
    redrawRegion();
}

void PersonalInfoPage::fillDropdown(QComboBox* box, const QString& label, const QStringList& items,
                                    const QString& value) {
    // Clearing and refilling would otherwise emit index changes for choices the user did not make.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    for (int i = 0; i < items.size(); ++i) box->setItemData(i, items[i], Qt::ToolTipRole);
    box->setPlaceholderText(items.isEmpty() ? QStringLiteral("暂无数据") : QStringLiteral("请选择") + label);
    // indexOf() gives -1 for an empty value or one missing from the list, which leaves nothing
    // selected and lets the placeholder set above show instead of the first entry.
    box->setCurrentIndex(items.indexOf(value));
    box->setEnabled(!items.isEmpty());
}

// Brings the location card in line with region_ and regionReady_. Each row below the province
// appears once the level above it has a value: with a province and a city chosen but no district,
// the district row is visible and the street row is hidden. Call it after each change to either
// member, since the boxes do not follow them on their own.
void PersonalInfoPage::redrawRegion() {
    regionLoading_->setVisible(!regionReady_);
    regionRows_->setVisible(regionReady_);
    if (!regionReady_) return;
    fillDropdown(provinceBox_, QStringLiteral("省份"), region_.provinces, region_.province);
    fillDropdown(cityBox_, QStringLiteral("城市"), region_.cities, region_.city);
    fillDropdown(districtBox_, QStringLiteral("区县"), region_.districts, region_.district);
    fillDropdown(streetBox_, QStringLiteral("街道"), region_.streets, region_.street);
    cityRow_->setVisible(!region_.province.isEmpty());
    districtRow_->setVisible(!region_.city.isEmpty());
    streetRow_->setVisible(!region_.district.isEmpty());
    QStringList parts;
    for (const QString& part : {region_.province, region_.city, region_.district, region_.street})
        if (!part.isEmpty()) parts << part;
    currentPlace_->setVisible(!region_.province.isEmpty() || !region_.city.isEmpty());
    currentPlace_->setText(QStringLiteral("当前：") + parts.join(QLatin1Char(' ')));
}

// Gender and place come from the members, not from the boxes. When the region tree failed to load
// and its rows are hidden, region_ still holds what fillForm() stored, so saving sends the place
// back instead of clearing it.
PersonalInfo PersonalInfoPage::formValues() const {
    PersonalInfo info;
    info.gender = gender_;
    info.age = ageEdit_->text();
    info.occupation = occupationEdit_->text();
    info.email = emailEdit_->text();
    info.province = region_.province;
    info.city = region_.city;
    info.district = region_.district;
    info.street = region_.street;
    return info;
}

void PersonalInfoPage::showTip(const QString& text) {
    showSignInToast(this, text, {.centered = true, .duration = kTipLife});
}

void PersonalInfoPage::setSaving(bool saving) {
    saving_ = saving;
    setSignInButtonBusy(saveButton_, saving);
}

// The age is checked before the button turns busy, so a refusal has nothing to undo. formValues()
// is evaluated before the wait begins, so edits made during the request are not part of it.
QCoro::Task<> PersonalInfoPage::save() {
    if (const std::optional<QString> refusal = validatePersonalInfoAge(ageEdit_->text())) {
        showTip(*refusal);
        co_return;
    }
    setSaving(true);
    const PageGuard page = guardPage(this);
    const PersonalInfoSaveResult result = co_await page(savePersonalInfo(phone_, formValues()));
    showTip(result.message);
    setSaving(false);
    if (result.saved) closeAfterSave();
}

// The ticker is created and connected once and reused by later calls. Its handler stops it first,
// so one start closes the page at most once, and then checks that the page is still shown, because
// the user may have gone back during the delay. The true given to popPage() is the page's result.
void PersonalInfoPage::closeAfterSave() {
    if (!closeTicker_) {
        closeTicker_ = TickerFactory::instance().create(this);
        connect(closeTicker_, &Ticker::ticked, this, [this] {
            closeTicker_->stop();
            if (!Navigator::isShown(this)) return;
            if (Navigator* navigator = Navigator::of(this)) navigator->popPage(this, true);
        });
    }
    closeTicker_->start(closeDelay);
}

QCoro::Task<> PersonalInfoPage::showOccupationPicker() {
    const PageGuard page = guardPage(this);
    // The leading :: selects the free function that opens the dialog; the member of the same name
    // takes no argument.
    const std::optional<QString> picked = co_await page(::showOccupationPicker(this));
    if (!picked) co_return;
    // An empty result returned above and left the typed text alone. A picked name replaces it, cut
    // to the same 20 characters the field accepts, and the cursor goes to the end so that typing
    // continues after it.
    occupationEdit_->setText(picked->left(kOccupationMaxLength));
    occupationEdit_->setCursorPosition(int(occupationEdit_->text().size()));
}
