#pragma once

// The thread pools. Code that only needs work done off the message thread
// programs against tolvin::Worker and is handed the program's one
// WorkerThreadPool: it runs callables it owns as well as jobs their callers
// own, and lets callers remove them by key. LockfreeThreadPool is the engine
// under it, for the few places that manage their own long-lived jobs (timed
// jobs that run again, listeners, selectors) and want no allocation when
// adding one; a LockfreeThreadPoolJobDeleter or LockfreeThreadPoolJobCollector
// then decides what happens to a retired job.

#include "foundation/lockfree_thread_pool.h"
#include "foundation/worker.h"
#include "foundation/worker_thread_pool.h"
