#include "host/StateReport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lwhost {

std::string jsonQuote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string jsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[64];
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        // "-0" is valid JSON but reads oddly.
        if (buf[0] == '-' && buf[1] == '0' && buf[2] == '\0') return "0";
    } else {
        // The shortest text that reads back as the same number.
        for (int precision = 1; precision <= 17; ++precision) {
            std::snprintf(buf, sizeof buf, "%.*g", precision, v);
            if (std::strtod(buf, nullptr) == v) break;
        }
    }
    return buf;
}

namespace {
void put(std::vector<std::pair<std::string, std::string>>& fields, std::string_view key,
         std::string value) {
    for (auto& f : fields) {
        if (f.first == key) {
            f.second = std::move(value);
            return;
        }
    }
    fields.emplace_back(std::string(key), std::move(value));
}
}  // namespace

JsonObject& JsonObject::set(std::string_view key, std::string_view text) {
    put(fields_, key, jsonQuote(text));
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, bool v) {
    put(fields_, key, v ? "true" : "false");
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, long long v) {
    put(fields_, key, std::to_string(v));
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, double v) {
    put(fields_, key, jsonNumber(v));
    return *this;
}
JsonObject& JsonObject::set(std::string_view key, const JsonObject& child) {
    put(fields_, key, child.str());
    return *this;
}
JsonObject& JsonObject::setRaw(std::string_view key, std::string json) {
    put(fields_, key, std::move(json));
    return *this;
}

std::string JsonObject::str() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : fields_) {
        if (!first) out += ',';
        first = false;
        out += jsonQuote(k);
        out += ':';
        out += v;
    }
    out += '}';
    return out;
}

StateReport& StateReport::instance() {
    static StateReport report;
    return report;
}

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
            return;
        }
    }
}

void StateReport::fill(JsonObject& report) const {
    for (const Entry& e : providers_) {
        if (!e.provider) continue;
        if (e.topLevel) {
            e.provider(report);
            continue;
        }
        JsonObject child;
        e.provider(child);
        report.set(e.name, child);
    }
}

}  // namespace lwhost
