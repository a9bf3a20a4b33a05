/*
 * Draws its numbers from one shared Mersenne Twister, so reseeding makes the later sequence
 * repeatable; the engine has no lock, so calls must not overlap between threads.
 */
#include "engine/services/Random.h"

#include <mutex>

namespace lw {

std::mt19937& randomEngine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

void setRandomSeed(uint32_t seed) {
    randomEngine().seed(seed);
}

int random(int lo, int hi) {
    if (lo > hi) std::swap(lo, hi);
    return std::uniform_int_distribution<int>(lo, hi)(randomEngine());
}

double random(double a, double b) {
    if (a == b) return a;
    if (a > b) std::swap(a, b);
    double v = std::uniform_real_distribution<double>(a, b)(randomEngine());
    return v < b ? v : a;  // guard against rounding up to b
}

float random(float a, float b) {
    if (a == b) return a;
    if (a > b) std::swap(a, b);
    // Narrowing can round up to b: 0.99999999 becomes 1.0f, so the check is repeated after the
    // cast.
    const float v = static_cast<float>(random(static_cast<double>(a), static_cast<double>(b)));
    return v < b ? v : a;
}

float rand_0_1() {
    return random(0.f, 1.f);
}

}  // namespace lw
