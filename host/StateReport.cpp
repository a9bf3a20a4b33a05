/*
 * Builds one JSON object from fields that independent providers supply. Providers are kept in a
 * list in the order of registration, and fill() calls them in that order. Each gets a new object
 * that is then stored under its name, or the report itself if it was added as top level. The set()
 * overloads return the object so that calls can be chained.
 */
#include "host/StateReport.h"

#include <cmath>

namespace lwhost {

namespace {
nlohmann::ordered_json number(double v) {
    if (!std::isfinite(v)) return nullptr;
    // 3.0 becomes 3, and -0.0 becomes 0 because integers have no negative zero. Below 1e15 a
    // double holds whole numbers exactly and the cast cannot overflow; larger ones stay doubles.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return static_cast<long long>(v);
    return v;
}
}  // namespace

JsonObject& JsonObject::set(std::string_view key, std::string_view text) {
    value_[std::string(key)] = std::string(text);
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, bool v) {
    value_[std::string(key)] = v;
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, long long v) {
    value_[std::string(key)] = v;
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, double v) {
    value_[std::string(key)] = number(v);
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, const JsonObject& child) {
    // The child is copied, so later changes to it do not show up here.
    value_[std::string(key)] = child.value_;
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, const std::vector<std::string>& texts) {
    value_[std::string(key)] = texts;
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, const std::vector<JsonObject>& objects) {
    // Made an array explicitly, so an empty list is written as [] and not as null.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const JsonObject& o : objects) items.push_back(o.value_);
    value_[std::string(key)] = std::move(items);
    return *this;
}
JsonObject& JsonObject::setNull(std::string_view key) {
    value_[std::string(key)] = nullptr;
    return *this;
}

std::string JsonObject::str() const {
    // The library's default is to throw on text that is not valid UTF-8; `replace` keeps one bad
    // string from losing the whole report.
    return value_.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

StateReport& StateReport::instance() {
    static StateReport report;
    return report;
}

// Names are shared by both kinds of provider. Replacing one keeps its place in the order but can
// change its kind.
void StateReport::add(std::string name, Provider provider, bool topLevel) {
    for (auto& p : providers_) {
        if (p.name == name) {
            p.provider = std::move(provider);
            p.topLevel = topLevel;
            return;
        }
    }
    providers_.push_back({std::move(name), std::move(provider), topLevel});
}

void StateReport::addProvider(std::string name, Provider provider) {
    add(std::move(name), std::move(provider), false);
}

void StateReport::addTopLevelProvider(std::string name, Provider provider) {
    add(std::move(name), std::move(provider), true);
}

void StateReport::removeProvider(std::string_view name) {
    for (auto it = providers_.begin(); it != providers_.end(); ++it) {
        if (it->name == name) {
            providers_.erase(it);
            // erase() invalidates the iterator, so the loop must end here; add() ensures there is
            // no second entry with this name.
            return;
        }
    }
}

void StateReport::fill(JsonObject& report) const {
    for (const Entry& e : providers_) {
        // Calling an empty std::function would throw.
        if (!e.provider) continue;
        if (e.topLevel) {
            e.provider(report);
            continue;
        }
        JsonObject child;
        // A provider must not add or remove providers here, as that would change the list during
        // the loop.
        e.provider(child);
        report.set(e.name, child);
    }
}

}  // namespace lwhost
