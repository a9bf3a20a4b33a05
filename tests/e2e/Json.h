// A small JSON reader for the host's state lines: objects, arrays, strings (with \u escapes of
// the basic plane), numbers, true, false and null. A text that is not one JSON value reads as
// an invalid value (valid() is false).
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lwe2e {

// Parses one JSON text by recursive descent into a tree of values that own their children, then
// lets callers walk it without checking each step. The private parsers share the text and one
// position, which each moves past what it has consumed; an invalid value from any nested parser
// makes the whole parse invalid. Lookups that miss also give an invalid value, so a chain such as
// s["origin"]["x"].num() ends in a fallback instead of failing. The references handed out by
// lookups, items() and str() point into the tree and last only as long as it does, apart from the
// shared invalid value.
class Json {
public:
    enum class Kind { Invalid, Null, Bool, Number, String, Array, Object };

    static Json parse(const std::string& text) {
        size_t at = 0;
        Json v = parseValue(text, at);
        skipSpace(text, at);
        // Anything but white space after the value rejects the whole text: "1 2" stops at index 2
        // of 3 and reads as invalid.
        if (at != text.size()) return Json();
        return v;
    }

    // A JSON null is valid; only failed parses and missed lookups are not.
    bool valid() const { return kind_ != Kind::Invalid; }
    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    bool has(const std::string& key) const { return kind_ == Kind::Object && fields_.count(key); }

    /// The field `key`, or an invalid value when there is none.
    const Json& operator[](const std::string& key) const {
        // Only objects fill fields_, so a key looked up on any other kind misses here and needs no
        // check of the kind.
        auto it = fields_.find(key);
        return it == fields_.end() ? invalid() : it->second;
    }
    /// Element `i` of an array, or an invalid value.
    const Json& operator[](size_t i) const { return i < items_.size() ? items_[i] : invalid(); }
    // Elements of an array or fields of an object; 0 for the other kinds, whose fields_ stays
    // empty.
    size_t size() const { return kind_ == Kind::Array ? items_.size() : fields_.size(); }
    const std::vector<Json>& items() const { return items_; }

    // The default lies far outside ordinary values, so a missing number does not pass for a real
    // 0.
    double num(double otherwise = -1e300) const {
        return kind_ == Kind::Number ? number_ : otherwise;
    }
    // Drops the fraction, so 2.9 gives 2. A value that is not a number gives -1, the same as a
    // real -1.
    int integer() const { return static_cast<int>(num(-1)); }
    // False for a missing field or another kind as well as for a JSON false.
    bool boolean() const { return kind_ == Kind::Bool && flag_; }
    const std::string& str() const { return text_; }

    /// The strings of an array of strings (other elements are skipped).
    std::vector<std::string> strings() const {
        std::vector<std::string> out;
        for (const Json& j : items_)
            if (j.kind_ == Kind::String) out.push_back(j.text_);
        return out;
    }

private:
    // One shared object for every miss, static so that the returned reference outlives the call.
    static const Json& invalid() {
        static const Json none;
        return none;
    }
    static void skipSpace(const std::string& s, size_t& at) {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r'))
            ++at;
    }
    // Expects the opening quote at the position and leaves it just past the closing one.
    // Characters are appended to out, so callers pass an empty string. After a false return, out
    // and the position may be half advanced, and callers drop the whole parse.
    static bool parseString(const std::string& s, size_t& at, std::string& out) {
        if (at >= s.size() || s[at] != '"') return false;
        ++at;
        while (at < s.size()) {
            char c = s[at++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= s.size()) return false;
            char e = s[at++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    // Four characters must remain after the u, or the escape is cut short.
                    if (at + 4 > s.size()) return false;
                    unsigned cp =
                        static_cast<unsigned>(std::strtoul(s.substr(at, 4).c_str(), nullptr, 16));
                    at += 4;
                    if (cp < 0x80) {
                        out += static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        out += static_cast<char>(0xC0 | (cp >> 6));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (cp >> 12));
                        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    static Json parseValue(const std::string& s, size_t& at) {
        skipSpace(s, at);
        Json v;
        if (at >= s.size()) return v;
        char c = s[at];
        if (c == '{') {
            ++at;
            skipSpace(s, at);
            // The empty object is handled before the loop, which demands a key on each pass; that
            // is also why a comma right before the closing brace is rejected.
            if (at < s.size() && s[at] == '}') {
                ++at;
                v.kind_ = Kind::Object;
                return v;
            }
            for (;;) {
                skipSpace(s, at);
                std::string key;
                if (!parseString(s, at, key)) return Json();
                skipSpace(s, at);
                if (at >= s.size() || s[at] != ':') return Json();
                ++at;
                Json item = parseValue(s, at);
                if (!item.valid()) return Json();
                // A repeated key overwrites the earlier one, so the last value wins.
                v.fields_[key] = std::move(item);
                skipSpace(s, at);
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == '}') {
                    ++at;
                    v.kind_ = Kind::Object;
                    return v;
                }
                return Json();
            }
        }
        if (c == '[') {
            ++at;
            skipSpace(s, at);
            if (at < s.size() && s[at] == ']') {
                ++at;
                v.kind_ = Kind::Array;
                return v;
            }
            for (;;) {
                // Elements recurse through the same parser. After a trailing comma it meets the
                // closing bracket, which starts no value, and the array is rejected.
                Json item = parseValue(s, at);
                if (!item.valid()) return Json();
                v.items_.push_back(std::move(item));
                skipSpace(s, at);
                if (at < s.size() && s[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < s.size() && s[at] == ']') {
                    ++at;
                    v.kind_ = Kind::Array;
                    return v;
                }
                return Json();
            }
        }
        if (c == '"') {
            if (!parseString(s, at, v.text_)) return Json();
            v.kind_ = Kind::String;
            return v;
        }
        // Matches a literal at the position and moves past it only on success, so the next attempt
        // starts from the same place. Near the end of the text compare sees fewer characters and
        // reports a difference.
        auto word = [&](const char* w) {
            size_t n = std::string(w).size();
            if (s.compare(at, n, w) != 0) return false;
            at += n;
            return true;
        };
        if (word("true")) {
            v.kind_ = Kind::Bool;
            v.flag_ = true;
            return v;
        }
        if (word("false")) {
            v.kind_ = Kind::Bool;
            return v;
        }
        if (word("null")) {
            v.kind_ = Kind::Null;
            return v;
        }
        // What is left is tried as a number. strtod reports where it stopped, and the terminating
        // null of c_str() bounds it: in "12.5,7" it consumes four characters and leaves the comma
        // to the caller.
        const char* begin = s.c_str() + at;
        char* end = nullptr;
        double d = std::strtod(begin, &end);
        // Nothing was consumed, so v is still of kind Invalid and signals the failure.
        if (end == begin) return v;
        at += static_cast<size_t>(end - begin);
        v.kind_ = Kind::Number;
        v.number_ = d;
        return v;
    }

    Kind kind_ = Kind::Invalid;
    bool flag_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<Json> items_;
    std::map<std::string, Json> fields_;
};

}  // namespace lwe2e
