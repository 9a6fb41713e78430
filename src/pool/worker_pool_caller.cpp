// The worker pool of a target without threads (WebAssembly in a web page,
// which gets threads only with cross-origin isolation, a page opened from
// the file system never has it): every job runs whole on the calling
// thread, as one part of every item.  Each walk paints a part the same
// whoever paints it, so the bits are the same.
#include "pool/worker_pool.h"

namespace quenvaro {

int pool_thread_limit()
{
    return 1;
}

int run_in_parallel(const wait_policy::CallDemand& demand, RunFunction run, const void* context)
{
    run(context, 0, demand.parts);
    return 1;
}

// Nothing runs this code once a call has returned.
void keep_loaded() {}

}  // namespace quenvaro
