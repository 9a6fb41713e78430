// PLACEHOLDER until the exact arctangent lands.
#ifndef QUENVARO_RENDER_TURN_ANGLE_H
#define QUENVARO_RENDER_TURN_ANGLE_H
#include <cmath>
namespace quenvaro {
inline double turn_of(double y, double x)
{
    double t = std::atan2(y, x) / 6.283185307179586;
    return t < 0 ? t + 1.0 : t;
}
}  // namespace quenvaro
#endif
