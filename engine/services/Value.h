#pragma once

#include <string>
#include <unordered_map>

namespace lw {

/// A variant holding text (cell text of tables, mostly).
///
/// asInt() reads the leading decimal digits like atoi (optional sign, leading blanks);
/// asFloat() reads like strtod; both read 0 when the text has no number (empty included).
class Value {
public:
    Value() = default;
    explicit Value(const std::string& s) : text_(s), null_(false) {}
    explicit Value(const char* s) : text_(s ? s : ""), null_(false) {}
    explicit Value(int v) : text_(std::to_string(v)), null_(false) {}
    explicit Value(double v);
    explicit Value(bool v) : text_(v ? "true" : "false"), null_(false) {}

    Value& operator=(const std::string& s) {
        text_ = s;
        null_ = false;
        return *this;
    }

    /// True for a default-constructed value.
    bool isNull() const { return null_; }
    const std::string& asString() const { return text_; }
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    /// "true" and any non-zero number read true.
    bool asBool() const;

    bool operator==(const Value& o) const { return null_ == o.null_ && text_ == o.text_; }

private:
    std::string text_;
    bool null_ = true;
};

/// Text keys to values; operator[] inserts an empty value.
using ValueMap = std::unordered_map<std::string, Value>;

}  // namespace lw
