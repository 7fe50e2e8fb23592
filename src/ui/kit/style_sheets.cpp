#include "ui/kit/style_sheets.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QMetaObject>
#include <QVariant>
#include <QWidget>
#include <array>

namespace {

// The screens' parts, in the order a sheet of several takes them.
enum StylePart : unsigned {
    kStylePartHome = 1u << 0,
    kStylePartStatistics = 1u << 1,
    kStylePartRecords = 1u << 2,
    kStylePartCategories = 1u << 3,
    kStylePartPark = 1u << 4,
    kStylePartProfile = 1u << 5,
    kStylePartAttachments = 1u << 6,
    kStylePartBooks = 1u << 7,
    kStylePartChats = 1u << 8,
    kStylePartMessages = 1u << 9,
    kStylePartRecognition = 1u << 10,
};

constexpr std::array<const char*, 11> kStylePartNames = {"home",  "statistics", "records",     "categories",
                                                         "park",  "profile",    "attachments", "books",
                                                         "chats", "messages",   "recognition"};

// The parts each kind of screen uses: its own, and those of the dialogs and rows of other areas
// it shows (a record's sheets open from the records, the statistics and the attachments; the
// books pick attachments, map categories and confirm recognised entries).
struct StyleScreenParts {
    const char* className;
    unsigned parts;
};
constexpr unsigned kStylePartLedger = kStylePartRecords | kStylePartCategories;
constexpr StyleScreenParts kStyleScreens[] = {
    {"HomePage", kStylePartHome | kStylePartLedger | kStylePartStatistics},
    {"RecordPage", kStylePartLedger},
    {"LedgerSettingsPage", kStylePartLedger},
    {"BillImportPage", kStylePartLedger},
    {"ExpenseThresholdPage", kStylePartLedger},
    {"LedgerSharePage", kStylePartLedger},
    {"LedgerShareLogPage", kStylePartLedger},
    {"StatsTab", kStylePartStatistics},
    {"LineChartCard", kStylePartStatistics},
    {"CategoryChartCard", kStylePartStatistics},
    {"StatCard", kStylePartStatistics},
    {"LedgerParkPage", kStylePartPark},
    {"RankingPage", kStylePartPark},
    {"RankingAuthorizationPage", kStylePartPark},
    {"WeeklyReportShareCard", kStylePartPark},
    {"ProfilePage", kStylePartProfile},
    {"ProfileSectionPage", kStylePartProfile},
    {"PersonalInfoPage", kStylePartProfile},
    {"ChangePasswordPage", kStylePartProfile},
    {"ChangePhonePage", kStylePartProfile},
    {"AccountDeletionPage", kStylePartProfile},
    {"InfoListPage", kStylePartProfile},
    {"AttachmentPage", kStylePartAttachments | kStylePartRecords},
    {"ExistingAttachmentsPage", kStylePartAttachments | kStylePartRecords},
    {"AttachmentBoundRecordsPage", kStylePartAttachments | kStylePartRecords},
    {"MessagePage", kStylePartMessages | kStylePartChats},
    {"CustomerServiceChatPage", kStylePartMessages | kStylePartChats},
    {"MessageShareCard", kStylePartMessages | kStylePartChats},
    {"AiChatPage", kStylePartChats | kStylePartLedger},
    {"AiChatShareCard", kStylePartChats},
    {"AutoBookkeepingSetupPage", kStylePartRecognition},
    {"TtsConfigPage", kStylePartRecognition},
};
// Every screen of the books (their classes are named Acct…).
constexpr const char* kStyleBooksPrefix = "Acct";
constexpr unsigned kStyleBooksParts =
    kStylePartBooks | kStylePartCategories | kStylePartAttachments | kStylePartRecognition;

// The property a root holds its parts in.
constexpr const char* kStylePartsProperty = "screenStyleParts";

QString styleSheetFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

unsigned stylePartsOfType(const QMetaObject* type) {
    for (; type; type = type->superClass()) {
        const QByteArray name(type->className());
        for (const StyleScreenParts& screen : kStyleScreens)
            if (name == screen.className) return screen.parts;
        if (name.startsWith(kStyleBooksPrefix)) return kStyleBooksParts;
    }
    return 0;
}

unsigned stylePartsHeldBy(const QWidget* widget) {
    unsigned held = 0;
    for (; widget; widget = widget->parentWidget()) held |= widget->property(kStylePartsProperty).toUInt();
    return held;
}

QStringList stylePartNames(unsigned parts) {
    QStringList names;
    for (std::size_t i = 0; i < kStylePartNames.size(); ++i)
        if (parts & (1u << i)) names.append(QString::fromLatin1(kStylePartNames[i]));
    return names;
}

// The text of the parts together, read once per set of parts.
const QString& styleSheetOfParts(unsigned parts) {
    static QHash<unsigned, QString> sheets;
    auto found = sheets.find(parts);
    if (found == sheets.end()) {
        QString text;
        for (const QString& name : stylePartNames(parts)) text += StyleSheets::part(name) + QLatin1Char('\n');
        found = sheets.insert(parts, text);
    }
    return *found;
}

// Qt's style-sheet style keeps the tokens of the last sheet it read for as long as it lives (a
// quarter of a megabyte for a sheet of a few thousand rules' words), though the rules it read are
// kept apart from it, for every style that uses the sheet. The style of a widget that holds a sheet
// of its own lives as long as that widget (the application's for the whole run), so a sheet is read
// through a widget made for it alone, under `root` (or alone for the application's sheet), whose
// style goes with it and takes the tokens along.
void readSheetsOnce(QWidget* root) {
    auto* reader = new QWidget();
    if (root) {
        // A style set on a child makes it a style of its own under the root's: the child reads
        // the sheets of its ancestors through it.
        reader->setStyle(QApplication::style());
        reader->setParent(root);
    } else {
        // A widget with a sheet of its own has a style of its own.
        reader->setStyleSheet(QStringLiteral("QWidget {}"));
    }
    reader->ensurePolished();
    delete reader;
}

void setStyleParts(QWidget* widget, unsigned parts) {
    widget->setProperty(kStylePartsProperty, parts);
    widget->setStyleSheet(styleSheetOfParts(parts));
    readSheetsOnce(widget);
}

}  // namespace

void StyleSheets::applyShared(QApplication& app) {
    app.setStyleSheet(shared());
}

void StyleSheets::readShared() {
    readSheetsOnce(nullptr);
}

void StyleSheets::applyTo(QWidget* root) {
    if (!root) return;
    const unsigned own = stylePartsOfType(root->metaObject()) & ~stylePartsHeldBy(root);
    if (own) setStyleParts(root, own);
}

void StyleSheets::follow(QWidget* widget, const QWidget* owner) {
    if (!widget || !owner) return;
    const unsigned parts = stylePartsHeldBy(owner) & ~stylePartsHeldBy(widget);
    if (parts) setStyleParts(widget, parts);
}

QString StyleSheets::shared() {
    return styleSheetFile(QStringLiteral(":/style/app.qss"));
}

QStringList StyleSheets::partNames() {
    return stylePartNames(~0u);
}

QString StyleSheets::part(const QString& name) {
    return styleSheetFile(QStringLiteral(":/style/screens/%1.qss").arg(name));
}

QStringList StyleSheets::partsOf(const QMetaObject* type) {
    return stylePartNames(stylePartsOfType(type));
}

QStringList StyleSheets::partsHeld(const QWidget* widget) {
    return stylePartNames(stylePartsHeldBy(widget));
}
