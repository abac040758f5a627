/*
 * Implements what product jobs share: progress goes straight to one callback, and the result,
 * which resultOf can build from the collected errors, passes once through complete to the other.
 */
#include "app/product_job.h"

#include <utility>

namespace tolvin
{
ProductJob::ProductJob (const juce::Uuid& id, ProgressCallback onProgress, CompletionCallback onCompletion)
    : productId (id), progressCallback (std::move (onProgress)), completionCallback (std::move (onCompletion))
{
}

ProductJob::Result ProductJob::resultOf (Errors errors, Outcome outcomeWithoutErrors)
{
    if (errors.empty())
        return outcomeWithoutErrors;
    return errors;
}

void ProductJob::reportProgress (const Progress& progress)
{
    if (progressCallback)
        progressCallback (progress);
}

void ProductJob::complete (Result result)
{
    jassert (! completed);
    if (completed)
        return;

    // Set before the call, so a callback that leads back into complete finds the job already
    // completed.
    completed = true;
    if (completionCallback)
        completionCallback (std::move (result));
}
} // namespace tolvin
