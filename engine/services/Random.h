#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <type_traits>
#include <utility>

namespace lw {

/// The engine-wide random engine (seeded from the system at start).
std::mt19937& randomEngine();
void setRandomSeed(uint32_t seed);

/// Uniform integer in [lo, hi], both included (the bounds may come in either order).
int random(int lo, int hi);
/// Uniform real in [a, b).
float random(float a, float b);
double random(double a, double b);
/// Mixed argument types: integers give an integer in [lo, hi], anything else a real in [a, b).
template <typename A, typename B>
auto random(A a, B b) {
    using C = std::common_type_t<A, B>;
    if constexpr (std::is_integral_v<C>)
        return random(static_cast<int>(a), static_cast<int>(b));
    else if constexpr (std::is_same_v<C, float>)
        return random(static_cast<float>(a), static_cast<float>(b));
    else
        return random(static_cast<double>(a), static_cast<double>(b));
}
/// Uniform real in [0, 1).
float rand_0_1();

/// Shuffles a range with the engine-wide random engine.
template <typename It>
void shuffle(It first, It last) {
    std::shuffle(first, last, randomEngine());
}

}  // namespace lw
