#pragma once

#include "app/product_job.h"

#include <string>

namespace tolvin
{
/** A job's result as the tools print it: "completed", "cancelled", or the
    collected errors' names ("Install_DiskFull" ...) joined by spaces. */
std::string resultText (const ProductJob::Result& result);
} // namespace tolvin
