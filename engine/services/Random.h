#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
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
/// Uniform real in [0, 1).
float rand_0_1();

/// Shuffles a range with the engine-wide random engine.
template <typename It>
void shuffle(It first, It last) {
    std::shuffle(first, last, randomEngine());
}

}  // namespace lw
