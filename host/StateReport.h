// The observable state the host prints for a script's `state` step: one JSON object per line.
//
// The host writes the engine's part itself (scene, visible size and origin, frame count, game
// time). Anyone else (the game's side of the host, tests) adds fields through named providers:
//
//     lwhost::StateReport::instance().addProvider("player", [](lwhost::JsonObject& o) {
//         o.set("level", 3);
//     });
//
// Each provider fills its own nested object, printed under its name in registration order; a
// top-level provider adds its fields to the line itself.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lwhost {

/// A JSON object built field by field; keys keep their insertion order, and setting a key again
/// replaces its value in place. Texts are UTF-8; a byte sequence that is not UTF-8 is written
/// as U+FFFD, so the line is always valid JSON.
class JsonObject {
public:
    JsonObject& set(std::string_view key, std::string_view text);
    JsonObject& set(std::string_view key, const char* text) {
        return set(key, std::string_view(text));
    }
    JsonObject& set(std::string_view key, const std::string& text) {
        return set(key, std::string_view(text));
    }
    JsonObject& set(std::string_view key, bool v);
    JsonObject& set(std::string_view key, int v) { return set(key, static_cast<long long>(v)); }
    JsonObject& set(std::string_view key, long v) { return set(key, static_cast<long long>(v)); }
    JsonObject& set(std::string_view key, unsigned v) {
        return set(key, static_cast<long long>(v));
    }
    JsonObject& set(std::string_view key, long long v);
    /// Integral values are written without a fraction ("-0" as 0), others in the shortest form
    /// that reads back as the same number; a non-finite number is written as null.
    JsonObject& set(std::string_view key, double v);
    JsonObject& set(std::string_view key, float v) { return set(key, static_cast<double>(v)); }
    JsonObject& set(std::string_view key, const JsonObject& child);
    /// An array of texts.
    JsonObject& set(std::string_view key, const std::vector<std::string>& texts);
    /// An array of objects.
    JsonObject& set(std::string_view key, const std::vector<JsonObject>& objects);
    JsonObject& setNull(std::string_view key);

    bool empty() const { return value_.empty(); }
    /// Compact JSON on one line.
    std::string str() const;

private:
    nlohmann::ordered_json value_ = nlohmann::ordered_json::object();
};

/// The registry of named state providers.
class StateReport {
public:
    using Provider = std::function<void(JsonObject&)>;

    static StateReport& instance();

    /// Adds a provider; adding one under a name already present replaces it.
    void addProvider(std::string name, Provider provider);
    /// Adds a provider whose fields go straight into the report, beside the host's own (a
    /// field it sets again replaces the earlier value in place). `name` only identifies it.
    void addTopLevelProvider(std::string name, Provider provider);
    void removeProvider(std::string_view name);
    /// Adds each provider's object under its name to `report`.
    void fill(JsonObject& report) const;

private:
    struct Entry {
        std::string name;
        Provider provider;
        bool topLevel = false;
    };
    void add(std::string name, Provider provider, bool topLevel);
    std::vector<Entry> providers_;
};

}  // namespace lwhost
