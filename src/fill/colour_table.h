// A call's colour table: the colour of every hue position in a cell of a
// fine grid over [0, 1), for the cells where every double in the cell has
// the same colour under hue_to_rgb.  A kernel that looks a pixel's colour up
// there paints hue_to_rgb's bits; the pixels whose cell is not certain are
// computed as before.
//
// Why a cell can be certain.  A cell [i/N, (i+1)/N) is certain when its
// first and its last double answer the five band tests of hue_to_rgb alike
// (hue_band_tests) and, for each channel, the values of hue_channels at the
// two ends, widened by kChannelMargin, truncate to the same byte:
// - the band tests are comparisons, monotone in e, so every double between
//   the ends answers them as the ends do, and takes the same selects: each
//   channel is flat (exactly 0 or 255) or on the same ramp;
// - with the same constants taken exactly, a ramp is monotone in e: its
//   argument u is e minus a band limit times 6, or (e - a) * 6 * (1/6)
//   over a positive divisor (kSixth - k or k + kSixth, at least 1/24 for
//   |k| <= 1/8), and S(u) = (3 - 2u)(1 - c)u^2 + cu has the slope
//   6(1 - c)u(1 - u) + c >= 0 on [0, 1] for c in [0, 1];
// - the computed value lies within d of that exact one, d < 2^-40: with
//   |k| <= 1/8 each band's subtraction of its limit is exact (Sterbenz), so
//   u carries at most four roundings (4.1 units of 2^-53 of |u| <= 1); S's
//   five roundings add at most 6.2 units and u's error at most 1.5 times
//   its own through S's slope; 1 - s and the factor 255 add one rounding
//   each: in all at most 255 * 14.5 units < 2^12 * 2^-53 = 2^-41;
// - so every double of the cell has a computed value between the smaller
//   end's minus 2d and the larger end's plus 2d, inside the widened
//   interval, and channel_byte is monotone: the same byte throughout.
// The margin, 2^-30, is 2^10 times 2d.  Outside c in [0, 1] or |k| <= 1/8
// (a NaN included) the ramps need not be monotone or the subtractions
// exact: no table, every pixel computed.
#ifndef QUENVARO_FILL_COLOUR_TABLE_H
#define QUENVARO_FILL_COLOUR_TABLE_H

#include <cstdint>

#include "render/pack_pixel.h"

namespace quenvaro {

// Cells over [0, 1): a power of two, so that e * kColourCells is exact and
// truncates to the cell of e.  Fine enough that only a small share of the
// cells hold one of the 6 * 255 steps of a byte (measured, docs/speed.md:
// finer tables stay in no cache, coarser ones send too many vectors to the
// full computation).
constexpr std::int32_t kColourCells = 1 << 17;

// A table's entries: kColourCells cells, then one for e = 1 and NaN (the
// kernels clamp the index there).  A cell that is not certain holds
// kUncertainCell, which has the alpha bits of every order set: a certain
// cell holds colour bits alone.
constexpr std::int32_t kColourTableEntries = kColourCells + 1;
constexpr std::uint32_t kUncertainCell = 0xFFFFFFFFu;

// How far a channel value at a cell's end is widened (see above).
constexpr double kChannelMargin = 1.0 / 1073741824.0;  // 2^-30

// Whether a call's softness and cyan shift admit a table.
bool colour_table_applies(double softness, double cyan_shift);

// Fills the kColourTableEntries entries of a table for softness c and cyan
// shift k (colour_table_applies), in the colour bits of `order`.
void build_colour_table(double c, double k, PixelOrder order, std::uint32_t* entries);

// Whether a call wants a table: none, one built at once where none is
// kept, or one built only for numbers that one of the last few calls
// asked for too (then a host's loop pays for the table once, at its
// second call, and a call made once never pays for it), and only in a
// slot whose table has gone unused for a while (so that a host painting
// more sets of numbers than there are slots does not build one at every
// call).
enum class TableWant { none, now, when_asked_again };

// A table for one call, from a few kept between calls (a host that animates
// a gradient changes its offset, its scale or its angle, not its softness
// or cyan shift, and the table depends on those two and the byte order
// alone).  Built in static storage, so that a call allocates nothing; null
// where every kept table is in use by other calls or being built for the
// same numbers by one, or not yet asked for again: that call paints
// without.
class ColourTableLease {
public:
    ColourTableLease(TableWant want, double softness, double cyan_shift, PixelOrder order);
    ~ColourTableLease();
    ColourTableLease(const ColourTableLease&) = delete;
    ColourTableLease& operator=(const ColourTableLease&) = delete;

    const std::uint32_t* entries() const { return entries_; }

private:
    int slot_ = -1;
    const std::uint32_t* entries_ = nullptr;
};

}  // namespace quenvaro

#endif
