#pragma once
// A 5 x 7 pixel font for writing labels into generated textures, so sample
// pictures carry readable text without depending on the fonts of the machine
// that makes them (and so they come out the same everywhere).
#include <cstdint>
#include <functional>
#include <string_view>

namespace tr::sample {

constexpr int GlyphWidth = 5;   // pixels
constexpr int GlyphHeight = 7;  // pixels
constexpr int GlyphAdvance = 6; // pixels from one glyph to the next, gap included

// Calls plot(x, y) for every set pixel of text drawn at (left, top), each
// font pixel scale x scale picture pixels. Letters are shown in upper case;
// characters the font lacks are left blank.
void drawText(std::string_view text, int left, int top, int scale, const std::function<void(int, int)>& plot);

} // namespace tr::sample
