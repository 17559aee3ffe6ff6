#pragma once
// A colour with red, green, blue and alpha channels, nominally 0..1.
namespace Engine {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
};

}  // namespace Engine
