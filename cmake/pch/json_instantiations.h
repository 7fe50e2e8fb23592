#pragma once
// Uses the Json operations that nearly every file uses, so that the precompiled header, built with
// -fpch-instantiate-templates, instantiates them once instead of every file doing it again.
// Never called.
namespace moss_pch_detail {
inline void instantiateCommonJson(const Json& in, const QByteArray& bytes) {
    Json value = Json::object();
    value["text"] = "text";
    value["string"] = std::string("string");
    value["integer"] = qint64(1);
    value["int"] = 1;
    value["number"] = 1.5;
    value["flag"] = true;
    value["null"] = nullptr;
    value["list"] = Json::array({1, "a", true});
    value["list"].push_back(Json::object());
    value["list"].emplace_back(2);
    Json copy = in;
    copy.erase("text");
    (void)copy.contains("text");
    (void)copy.find("text");
    (void)copy.value("text", std::string());
    (void)copy.size();
    (void)copy.empty();
    (void)(copy == value);
    (void)in.at("text").get<std::string>();
    (void)in.at(0).get<qint64>();
    (void)in["text"];
    (void)in.get<double>();
    (void)in.get<bool>();
    (void)in.get<int>();
    (void)in.get_ref<const std::string&>();
    for (auto it = in.begin(); it != in.end(); ++it) (void)it.key();
    for (const auto& item : in.items()) (void)item.value();
    for (const Json& item : in) (void)item.is_object();
    (void)in.dump();
    (void)in.dump(-1, ' ', false, Json::error_handler_t::replace);
    (void)Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    (void)Json({{"code", 1000}, {"message", "ok"}, {"data", nullptr}});
    (void)json::str(QString());
    (void)json::text(in);
}
}  // namespace moss_pch_detail
