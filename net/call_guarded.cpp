/*
 * Turns a caught exception into a log line by throwing it again inside a try block, since an
 * exception_ptr gives no direct access to the message.
 */
#include "net/call_guarded.h"

#include "foundation/logging.h"

namespace tolvin
{
void logCallbackException (std::string_view label, std::exception_ptr thrown)
{
    try
    {
        std::rethrow_exception (std::move (thrown));
    }
    catch (const std::exception& exception)
    {
        logCloudError ("{} threw: {}", label, std::string_view (exception.what()));
    }
    catch (...)
    {
        logCloudError ("{} threw an unknown exception.", label);
    }
}
} // namespace tolvin
