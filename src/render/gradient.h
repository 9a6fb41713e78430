// From a pixel's column and row to its hue position in [0, 1).
//
// The geometry is split into a part that depends only on the column, a part
// that depends only on the row, and the steps that follow the raw position,
// so that a walk can compute each at its own level.  Whatever the walk, the
// sums and products are formed in this order, so every walk gives the same
// bits.  No half-pixel offset: x and y are taken at face value.
#ifndef QUENVARO_RENDER_GRADIENT_H
#define QUENVARO_RENDER_GRADIENT_H

#include <cmath>

#include "render/floor.h"
#include "render/gradient_params.h"
#include "render/turn_angle.h"

namespace quenvaro {

// Linear shape: the raw position is 1/2 plus the projection of the offset
// from the centre onto (width cos, height sin), over that vector's squared
// length.  The numerator is a column term plus a row term.
inline double linear_column_term(const GradientParams& p, double x)
{
    const double dx = x - p.half_width;
    return (dx + p.half_width * p.cos_angle) * (p.width * p.cos_angle);
}

inline double linear_row_term(const GradientParams& p, double y)
{
    const double dy = y - p.half_height;
    return (dy + p.half_height * p.sin_angle) * (p.height * p.sin_angle);
}

// Each product formed from left to right.
inline double linear_divisor(const GradientParams& p)
{
    return p.width * p.width * p.cos_angle * p.cos_angle
           + p.height * p.height * p.sin_angle * p.sin_angle;
}

// The raw linear position from the pixel's two terms and the call's divisor.
inline double linear_from_terms(double column_term, double row_term, double divisor)
{
    return (column_term + row_term) / divisor;
}

// Radial shape: the elliptical distance from the centre, 1 on the ellipse
// of the image's proportions that the image's own edges touch when the
// centre is the middle.  Each square is divided separately and the
// quotients added before the root.
inline double radial_column_term(const GradientParams& p, double x)
{
    const double dx = x - p.centre_x;
    return dx * dx / (p.half_width * p.half_width);
}

inline double radial_row_term(const GradientParams& p, double y)
{
    const double dy = y - p.centre_y;
    return dy * dy / (p.half_height * p.half_height);
}

inline double radial_from_terms(double column_term, double row_term)
{
    return std::sqrt(column_term + row_term);
}

// Conic shape: the angle about the centre, as a fraction of a turn
// (turn_of), of the offset in the image's proportions, (dx / half_width,
// dy / half_height), turned back by the call's angle: X cos + Y sin along
// the start ray, Y cos - X sin across it.  Each product is of a column's
// or a row's number with the angle's, so a column has two terms and a row
// two; they meet in one sum and one difference per pixel.  The start ray
// is therefore the linear shape's direction, (width cos, height sin), and
// the turn runs from it toward +y, as the angle itself does.
//
// ShapeTerms holds a column's or a row's terms: the conic shape's two, or
// another shape's one as `along` (shape_column_terms, shape_row_terms).
struct ShapeTerms {
    double along;   // conic column: X cos; row: Y sin
    double across;  // conic column: X sin; row: Y cos
};

inline ShapeTerms conic_column_terms(const GradientParams& p, double x)
{
    const double nx = (x - p.centre_x) / p.half_width;
    return ShapeTerms{nx * p.cos_angle, nx * p.sin_angle};
}

inline ShapeTerms conic_row_terms(const GradientParams& p, double y)
{
    const double ny = (y - p.centre_y) / p.half_height;
    return ShapeTerms{ny * p.sin_angle, ny * p.cos_angle};
}

inline double conic_from_terms(ShapeTerms column, ShapeTerms row)
{
    return turn_of(row.across - column.across, column.along + row.along);
}

inline double conic_position(const GradientParams& p, double x, double y)
{
    return conic_from_terms(conic_column_terms(p, x), conic_row_terms(p, y));
}

// A shape's one column term and one row term and how they combine, for
// the shapes that have one of each: the radial ones or the linear ones
// (the conic shape's are its own, above, and no caller asks for them
// here).  The walks fix the shape per call (or as a template constant), so
// the choice folds away wherever it is known.  Every shape reaches the
// strip walks through ShapeTerms (shape_column_terms, shape_row_terms,
// shape_raw_from_terms below).
inline double column_term(const GradientParams& p, Shape shape, double x)
{
    switch (shape) {
    case Shape::radial:
        return radial_column_term(p, x);
    case Shape::linear:
    case Shape::conic:
        break;
    }
    return linear_column_term(p, x);
}

inline double row_term(const GradientParams& p, Shape shape, double y)
{
    switch (shape) {
    case Shape::radial:
        return radial_row_term(p, y);
    case Shape::linear:
    case Shape::conic:
        break;
    }
    return linear_row_term(p, y);
}

// `divisor` is linear_divisor's, which the linear shape alone reads.
inline double raw_from_terms(Shape shape, double column_term, double row_term, double divisor)
{
    switch (shape) {
    case Shape::radial:
        return radial_from_terms(column_term, row_term);
    case Shape::linear:
    case Shape::conic:
        break;
    }
    return linear_from_terms(column_term, row_term, divisor);
}

// Column x's and row y's terms for shape S, whichever shape it is: what
// the strip walks form once per strip and once per row.
template <Shape S>
inline ShapeTerms shape_column_terms(const GradientParams& p, double x)
{
    if constexpr (S == Shape::conic)
        return conic_column_terms(p, x);
    else
        return ShapeTerms{column_term(p, S, x), 0.0};
}

template <Shape S>
inline ShapeTerms shape_row_terms(const GradientParams& p, double y)
{
    if constexpr (S == Shape::conic)
        return conic_row_terms(p, y);
    else
        return ShapeTerms{row_term(p, S, y), 0.0};
}

// The raw position from the terms shape_column_terms and shape_row_terms
// give; `divisor` is linear_divisor's.
template <Shape S>
inline double shape_raw_from_terms(ShapeTerms column, ShapeTerms row, double divisor)
{
    if constexpr (S == Shape::conic)
        return conic_from_terms(column, row);
    else
        return raw_from_terms(S, column.along, row.along, divisor);
}

inline double radial_position(const GradientParams& p, double x, double y)
{
    return radial_from_terms(radial_column_term(p, x), radial_row_term(p, y));
}

// Scale about the middle, repeat or saturate, reverse and offset, wrap.  The
// ends mode and the reversal are the call's, passed as switches so that a
// walk can fix them ahead; floor is any exact floor (the C library's, or
// exact_floor where that would be a call).
template <class Floor>
inline double hue_from_raw_with(double t, double scale, bool repeat, bool reverse,
                                double hue_offset, Floor floor)
{
    double v = 0.5 + (t - 0.5) * scale;
    if (repeat) {
        v = v - floor(v);
    } else {
        // Saturate; a NaN lands on 0.
        v = v > 0.0 ? v : 0.0;
        v = v < 1.0 ? v : 1.0;
    }
    const double h = reverse ? 1.0 - v + hue_offset : v - hue_offset;
    return h - floor(h);
}

inline double hue_from_raw(const GradientParams& p, double t)
{
    return hue_from_raw_with(t, p.scale, p.repeat, p.reverse, p.hue_offset, LibraryFloor{});
}

// The hue position of pixel (x, y).
inline double gradient_position(const GradientParams& p, double x, double y)
{
    const double t = p.shape == Shape::conic
                         ? conic_position(p, x, y)
                         : raw_from_terms(p.shape, column_term(p, p.shape, x),
                                          row_term(p, p.shape, y), linear_divisor(p));
    return hue_from_raw(p, t);
}

}  // namespace quenvaro

#endif
