// The colour table of a call and the few kept between calls.
#include "fill/colour_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "render/convert.h"
#include "render/hue.h"

namespace quenvaro {

namespace {

// The width of a cell, a power of two: i * kCellWidth is exactly i / N.
constexpr double kCellWidth = 1.0 / kColourCells;

// The cyan shifts for which each band's subtraction of its limit is exact
// and the shifted ramps' divisors are at least 1/24.
constexpr double kMostCyanShift = 0.125;

// Whether one channel has the same byte over a cell whose ends give the
// values a and b (see colour_table.h): a flat channel's values are exact.
bool same_byte(bool ramp, double a, double b)
{
    if (!ramp)
        return a == b;
    const double low = std::min(a, b) - kChannelMargin;
    const double high = std::max(a, b) + kChannelMargin;
    return channel_byte(low) == channel_byte(high);
}

// The largest double below a positive finite one: its bits minus one.
double below(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    --bits;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The entry of cell i.
std::uint32_t cell_entry(std::int32_t i, double c, double k, PixelOrder order)
{
    const double first = static_cast<double>(i) * kCellWidth;
    const double last = below(static_cast<double>(i + 1) * kCellWidth);
    const unsigned tests = hue_band_tests(first, k);
    if (tests != hue_band_tests(last, k))
        return kUncertainCell;
    const HueRamps ramps = hue_ramps(tests);
    const HueChannels a = hue_channels(first, c, k);
    const HueChannels b = hue_channels(last, c, k);
    if (!same_byte(ramps.red, a.red, b.red) || !same_byte(ramps.green, a.green, b.green)
        || !same_byte(ramps.blue, a.blue, b.blue))
        return kUncertainCell;
    return colour_bits(order, hue_to_rgb(first, c, k));
}

// The tables kept: two, so that two threads of a host painting calls of
// different softness or cyan shift each keep theirs.  Guarded by kMutex;
// a slot's entries are written only by the lease that claimed it while
// no other lease holds it, and read only while a lease holds it.
struct Slot {
    double softness;
    double cyan_shift;
    PixelOrder order;
    bool ready;              // built
    int users;               // leases holding it (the builder's included)
    std::uint64_t last_use;  // for choosing the slot to rebuild
    std::uint32_t entries[kColourTableEntries];
};

constexpr int kSlots = 2;
Slot slots[kSlots];
std::mutex slots_mutex;
std::uint64_t use_clock = 0;

// The numbers that the last few leases wanting a table when_asked_again
// found none kept for, the oldest overwritten first: enough for a host
// that paints a few layers of different numbers in turn.
struct Asked {
    bool any = false;
    double softness = 0.0;
    double cyan_shift = 0.0;
    PixelOrder order = PixelOrder::bgra;
};
constexpr int kAsked = 4;
Asked asked[kAsked];
int next_asked = 0;

// How many leases a kept table must go unused before a table wanted
// when_asked_again takes its slot: a host that paints more sets of numbers
// than there are slots keeps the tables it uses and computes the other
// colours, instead of building a table at every call.
constexpr std::uint64_t kIdleLeases = 64;

// Whether these numbers were asked for before (and forgets them then), or
// remembers them.
bool asked_again(double softness, double cyan_shift, PixelOrder order)
{
    for (Asked& a : asked)
        if (a.any && same_bits(a.softness, softness) && same_bits(a.cyan_shift, cyan_shift)
            && a.order == order) {
            a.any = false;
            return true;
        }
    asked[next_asked] = Asked{true, softness, cyan_shift, order};
    next_asked = (next_asked + 1) % kAsked;
    return false;
}

bool holds(const Slot& s, double softness, double cyan_shift, PixelOrder order)
{
    return same_bits(s.softness, softness) && same_bits(s.cyan_shift, cyan_shift)
           && s.order == order;
}

}  // namespace

bool colour_table_applies(double softness, double cyan_shift)
{
    // Every comparison is false for a NaN.
    return softness >= 0.0 && softness <= 1.0 && cyan_shift >= -kMostCyanShift
           && cyan_shift <= kMostCyanShift;
}

void build_colour_table(double c, double k, PixelOrder order, std::uint32_t* entries)
{
    for (std::int32_t i = 0; i < kColourCells; ++i)
        entries[i] = cell_entry(i, c, k, order);
    entries[kColourCells] = kUncertainCell;
}

ColourTableLease::ColourTableLease(TableWant want, double softness, double cyan_shift,
                                   PixelOrder order)
{
    if (want == TableWant::none || !colour_table_applies(softness, cyan_shift))
        return;
    {
        std::lock_guard<std::mutex> lock(slots_mutex);
        const std::uint64_t now = ++use_clock;
        int free = -1;
        for (int i = 0; i < kSlots; ++i) {
            Slot& s = slots[i];
            if (s.users + (s.ready ? 1 : 0) > 0 && holds(s, softness, cyan_shift, order)) {
                if (!s.ready)
                    return;  // another call is building it
                ++s.users;
                s.last_use = now;
                slot_ = i;
                entries_ = s.entries;
                return;
            }
            if (s.users == 0 && (free < 0 || s.last_use < slots[free].last_use))
                free = i;
        }
        if (free < 0)
            return;
        if (want == TableWant::when_asked_again
            && ((slots[free].ready && now - slots[free].last_use <= kIdleLeases)
                || !asked_again(softness, cyan_shift, order)))
            return;
        Slot& s = slots[free];
        s.softness = softness;
        s.cyan_shift = cyan_shift;
        s.order = order;
        s.ready = false;
        s.users = 1;
        slot_ = free;
    }
    // Built outside the lock: no other lease reads or claims the slot.
    build_colour_table(softness, cyan_shift, order, slots[slot_].entries);
    std::lock_guard<std::mutex> lock(slots_mutex);
    slots[slot_].ready = true;
    slots[slot_].last_use = ++use_clock;
    entries_ = slots[slot_].entries;
}

ColourTableLease::~ColourTableLease()
{
    if (slot_ < 0)
        return;
    std::lock_guard<std::mutex> lock(slots_mutex);
    --slots[slot_].users;
}

}  // namespace quenvaro
