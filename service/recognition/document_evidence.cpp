#include "service/recognition/document_evidence.h"

namespace document_reading {

const char* printedName(Printed field) {
    switch (field) {
        case Printed::totalFigure:
            return "total in figures";
        case Printed::totalCapitals:
            return "total in capitals";
        case Printed::totalRow:
            return "total row";
        case Printed::everyRow:
            return "every row";
        case Printed::markedFigure:
            return "marked figure";
        case Printed::taxFigure:
            return "tax figure";
        case Printed::number:
            return "number";
        case Printed::numberAgain:
            return "number again";
        case Printed::numberForm:
            return "number's form";
        case Printed::date:
            return "date";
        case Printed::numberYear:
            return "number's year";
        case Printed::codeYear:
            return "code's year";
        case Printed::numberDay:
            return "number's day";
        case Printed::period:
            return "period";
        case Printed::dueDate:
            return "due date";
        case Printed::printedDay:
            return "printed day";
        case Printed::entryDay:
            return "entry day";
        case Printed::periodEnd:
            return "period's end";
        case Printed::signWords:
            return "sign in words";
        case Printed::negativeTotal:
            return "negative total";
        case Printed::label:
            return "label";
    }
    return "";
}

bool ShownFields::confirmed(const char* key, const QString& value, Printed first, Printed second) {
    // One field read twice, or the same field under two names, is one source.
    if (value.isEmpty() || first == second || first == Printed::label || second == Printed::label)
        return false;
    values_[key] = value;
    grounds_[key] = {first, second};
    return true;
}

void ShownFields::asPrinted(const char* key, const QString& value) {
    if (value.isEmpty()) return;
    values_[key] = value;
    grounds_[key] = {Printed::label, Printed::label};
}

bool ShownFields::has(const char* key) const {
    return values_.count(key) > 0;
}

QString ShownFields::value(const char* key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? QString() : it->second;
}

std::optional<Grounds> ShownFields::groundsOf(const char* key) const {
    const auto it = grounds_.find(key);
    if (it == grounds_.end()) return std::nullopt;
    return it->second;
}

void ShownFields::remove(const char* key) {
    values_.erase(key);
    grounds_.erase(key);
}

Json ShownFields::json(std::initializer_list<const char*> order) const {
    Json out = Json::object();
    for (const char* key : order)
        if (const auto it = values_.find(key); it != values_.end()) out[key] = json::str(it->second);
    return out;
}

}  // namespace document_reading
