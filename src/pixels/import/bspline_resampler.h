#pragma once
// Resampling of a picture to an exact size with the cubic B-spline kernel.
#include "pixels/import/rgba_image.h"

namespace tr {

// The cubic B-spline of support 2: 0.5|x|^3 - x^2 + 2/3 below 1,
// (2 - |x|)^3 / 6 below 2, 0 beyond.
double bsplineWeight(double x);

// How a pixel's colour counts in the mean its neighbours are made of.
enum class ColourWeight {
    ByAlpha, // in proportion to its alpha: a transparent pixel lends no colour
    Even,    // all four channels alike, alpha or not
};

// Brings the picture to exactly width x height pixels. Runs also when the
// size already matches (the picture then comes out slightly smoothed, as
// the kernel is no interpolator). A picture opaque everywhere comes out the
// same under either weight.
RgbaImage resampleBSpline(const RgbaImage& source, int width, int height,
                          ColourWeight weight = ColourWeight::ByAlpha);

} // namespace tr
