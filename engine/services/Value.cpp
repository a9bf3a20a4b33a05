#include "engine/services/Value.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace lw {

Value::Value(double v) : null_(false) {
    std::ostringstream os;
    os.precision(17);
    os << v;
    text_ = os.str();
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
    return asDouble() != 0.0;
}

}  // namespace lw
