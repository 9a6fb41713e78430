// The MPFR checks' threads: how many they may use, and a job run in that
// many parts at once.
#ifndef QUENVARO_TESTS_RENDER_MPFR_PARTS_H
#define QUENVARO_TESTS_RENDER_MPFR_PARTS_H

#include <cstddef>
#include <thread>
#include <vector>

#include <mpfr.h>

namespace quenvaro {

// How many threads the MPFR checks may use: MPFR keeps its state per
// thread where it was built thread-safe.
inline std::size_t mpfr_parts()
{
    return mpfr_buildopt_tls_p() ? 4 : 1;
}

// run(0) .. run(parts - 1), part 0 on this thread and each other on one of
// its own, all finished on return.
template <class Part>
void run_parts(std::size_t parts, const Part& run)
{
    std::vector<std::thread> threads;
    for (std::size_t p = 1; p < parts; ++p)
        threads.emplace_back(run, p);
    run(0);
    for (auto& t : threads)
        t.join();
}

}  // namespace quenvaro

#endif
