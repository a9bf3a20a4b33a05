/*
 * Converts between a Value's text and numbers, parsing the text anew on each read.
 */
#include "engine/services/Value.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace lw {

Value::Value(double v) : null_(false) {
    // The shortest form of a double needs at most 24 characters, so the buffer always suffices.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);  // shortest text that reads back as v
    text_.assign(buf, res.ptr);
}

int Value::asInt() const {
    return std::atoi(text_.c_str());
}

float Value::asFloat() const {
    return static_cast<float>(asDouble());
}

double Value::asDouble() const {
    return std::strtod(text_.c_str(), nullptr);
}

bool Value::asBool() const {
    if (text_ == "true") return true;
    // "0.5" reads true; "false", "abc" and empty text hold no number and read false.
    return asDouble() != 0.0;
}

}  // namespace lw
