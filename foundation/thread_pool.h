#pragma once

// The thread pools. Code that wants work done off the message thread programs
// against tolvin::Worker and is handed a WorkerThreadPool (the application's
// shared one, or a pool of its own such as the Lua runtime's single thread):
// it runs callables that it wraps and owns, removable by key, as well as jobs
// that their callers own and keep alive, such as timed jobs that run again.
// Use LockfreeThreadPool, the engine under it, directly only for a pool of
// one's own that runs nothing but such jobs, or to remove jobs by a selector
// of one's own.

#include "foundation/lockfree_thread_pool.h"
#include "foundation/worker.h"
#include "foundation/worker_thread_pool.h"
