/*
 * Loads the region tree once on a worker thread, answers name lookups level by level, and keeps
 * the four dependent dropdown choices consistent with it. load() starts readTree through
 * QtConcurrent; its Outcome carries either the provinces or an error text, and the first caller to
 * resume publishes the provinces into the shared State. The lookups read that State and give no
 * provinces until then, so a cascade filled earlier has to be refreshed after load() completes.
 */
#include "core/account/region_data.h"

#include "base/app_error.h"
#include "base/json_util.h"
#include "base/seam.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace {

class RealRegionData : public RegionData {
public:
    RealRegionData() : RegionData(RegionData::kAssetPath) {}
};

using RegionDataSlot = SeamSlot<RegionData, RealRegionData>;

// The first node called `name`; null when none.
const RegionNode* regionDataFind(const QList<RegionNode>& nodes, const QString& name) {
    // The result points into `nodes`, so it is good only while that list stays unchanged. With
    // duplicate names the later ones cannot be reached.
    for (const RegionNode& node : nodes)
        if (node.name == name) return &node;
    return nullptr;
}

// Accepts null, so that a failed lookup gives an empty list and callers need no check of their
// own.
QStringList regionDataNamesOf(const RegionNode* node) {
    QStringList names;
    if (!node) return names;
    names.reserve(node->children.size());
    for (const RegionNode& child : node->children) names << child.name;
    return names;
}

}  // namespace

const QString RegionData::kAssetPath = QStringLiteral(":/assets/regions/region.json");

namespace {

// `code` is ignored; `name` is taken in its text form (absent or null: ""); `children` absent or
// null means none. Throws FormatError when `object`, `children` or one of its elements is not of
// that shape.
RegionNode regionNodeFromJson(const Json& object) {
    if (!object.is_object()) throw FormatError(QStringLiteral("行政区划数据的节点不是对象"));
    RegionNode node;
    node.name = json::text(json::member(object, "name"));
    const Json& children = json::member(object, "children");
    // Must come before the array check: a lowest-level region may carry no children at all, and
    // that is no error.
    if (children.is_null()) return node;
    if (!children.is_array()) throw FormatError(QStringLiteral("行政区划数据的 children 不是数组"));
    node.children.reserve(qsizetype(children.size()));
    // Recurses once per level, so the depth follows the data. One malformed node anywhere throws
    // and abandons the whole tree; no partial tree is returned.
    for (const Json& child : children) node.children.append(regionNodeFromJson(child));
    return node;
}

}  // namespace

RegionData::RegionData(QString path) : path_(std::move(path)) {}

RegionData::~RegionData() {
    // The read is owned: it never outlives its holder.
    if (pendingLoad_) pendingLoad_->waitForFinished();
}

RegionData& RegionData::instance() {
    return RegionDataSlot::get();
}

RegionData* RegionData::setInstance(RegionData* fake) {
    return RegionDataSlot::set(fake);
}

QList<RegionNode> RegionData::parse(const QByteArray& utf8) {
    const std::optional<Json> document = json::parse(utf8);
    if (!document) throw FormatError(QStringLiteral("行政区划数据不是 JSON"));
    if (!document->is_array()) throw FormatError(QStringLiteral("行政区划数据的顶层不是数组"));
    QList<RegionNode> provinces;
    provinces.reserve(qsizetype(document->size()));
    for (const Json& province : *document) provinces.append(regionNodeFromJson(province));
    return provinces;
}

// Runs on a worker thread and is static, working only on the path it is given and touching no
// member. Failures to open or parse are returned as text in the Outcome, which load() turns into a
// FormatError for each waiting caller.
RegionData::Outcome RegionData::readTree(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("行政区划数据无法读取：") + file.errorString()};
    try {
        return {parse(file.readAll()), QString()};
    } catch (const AppError& error) {
        return {{}, error.message()};
    }
}

QCoro::Task<> RegionData::load() {
    if (state_->loaded) co_return;
    // The future is kept even after a failure, so the asset is read at most once per holder: three
    // callers before completion give a readCount() of 1.
    if (!pendingLoad_) {
        ++readCount_;
        pendingLoad_ = QtConcurrent::run(&RegionData::readTree, path_);
    }
    // Copies: the slot stays for later callers, and nothing of `this` is touched after the wait.
    QFuture<Outcome> pending = *pendingLoad_;
    // Shares ownership of the State, so it can still be written if the holder is destroyed during
    // the wait.
    const std::shared_ptr<State> state = state_;
    co_await pending;
    const Outcome& outcome = pending.result();
    if (!outcome.error.isEmpty()) throw FormatError(outcome.error);
    // Several callers may resume from the same future; the first one fills the tree and the others
    // find it done.
    if (!state->loaded) {
        state->provinceNodes = outcome.provinces;
        state->loaded = true;
    }
}

QStringList RegionData::provinceNames() const {
    QStringList names;
    names.reserve(state_->provinceNodes.size());
    for (const RegionNode& province : state_->provinceNodes) names << province.name;
    return names;
}

QStringList RegionData::cityNames(const QString& province) const {
    return regionDataNamesOf(regionDataFind(state_->provinceNodes, province));
}

// Each level is looked up only inside the parent found before it, so equal names under different
// parents do not mix. A missing province or city ends as null and gives an empty list.
QStringList RegionData::districtNames(const QString& province, const QString& city) const {
    const RegionNode* p = regionDataFind(state_->provinceNodes, province);
    return regionDataNamesOf(p ? regionDataFind(p->children, city) : nullptr);
}

QStringList RegionData::streetNames(const QString& province, const QString& city,
                                    const QString& district) const {
    const RegionNode* p = regionDataFind(state_->provinceNodes, province);
    const RegionNode* c = p ? regionDataFind(p->children, city) : nullptr;
    const RegionNode* d = c ? regionDataFind(c->children, district) : nullptr;
    // Covers a missing province or city too, since d is then null as well. The result is the given
    // name itself, so an empty `district` gives a list holding one empty string.
    if (!d || d->children.isEmpty()) return {district};
    return regionDataNamesOf(d);
}

// Only the cities can be offered now; districts and streets stay empty until a city and a district
// are chosen.
void RegionCascade::provinceChanged(const RegionData& data, const QString& name) {
    province = name;
    city.clear();
    district.clear();
    street.clear();
    cities = data.cityNames(name);
    districts.clear();
    streets.clear();
}

void RegionCascade::cityChanged(const RegionData& data, const QString& name) {
    city = name;
    district.clear();
    street.clear();
    // Uses the province already stored, so provinceChanged has to come first.
    districts = data.districtNames(province, name);
    streets.clear();
}

void RegionCascade::districtChanged(const RegionData& data, const QString& name) {
    district = name;
    street.clear();
    streets = data.streetNames(province, city, name);
    // For a district without streets, streetNames offers the district's own name, so that name
    // becomes the street.
    if (!streets.isEmpty()) street = streets.first();
}

void RegionCascade::streetChanged(const QString& name) {
    street = name;
}

void RegionCascade::refreshFromSaved(const RegionData& data) {
    provinces = data.provinceNames();
    // Each level needs all the levels above it to be chosen; otherwise its list stays empty.
    cities = province.isEmpty() ? QStringList() : data.cityNames(province);
    districts = province.isEmpty() || city.isEmpty() ? QStringList() : data.districtNames(province, city);
    streets = province.isEmpty() || city.isEmpty() || district.isEmpty()
                  ? QStringList()
                  : data.streetNames(province, city, district);
    // A saved street missing from the offered list, or an empty one, is replaced by the first
    // entry. With no district chosen the list is empty and the street is left as it is.
    if (!streets.isEmpty() && !streets.contains(street)) street = streets.first();
}
