#pragma once

#include "app/library_products.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "tools/vesk_cli/signed_in_session.h"

namespace tolvin::vesk_cli
{
/** The library of the user the session signs in, as the product manager keeps
    it, with the file downloader and worker pool it runs on. Warnings go to
    standard error. */
struct SignedInLibrary
{
    SignedInLibrary();

    /** Signs in silently, saying on standard error when that failed. */
    void signIn();

    SignedInSession session;
    const juce::String apiBase;
    WorkerThreadPool pool { 2 };
    DownloadsRecord record;
    FileDownloader downloader { session.http(), pool, record };
    LibraryProducts library { session.http(), downloader, pool, apiBase };
};
} // namespace tolvin::vesk_cli
