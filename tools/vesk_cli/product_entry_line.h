#pragma once

#include "app/products_broadcaster.h"

#include <string>

namespace tolvin::vesk_cli
{
/** One product as a product source's listeners see it, its fields two spaces
    apart: "Sample Synth  installAvailable 1.25GB  job none", "Aurora Keys
    upToDate v2.1.0  job none", "Aurora Keys  installAvailable 229.38KB  job
    installing 40.0%", a failed job with its errors' names after
    "installFailed" or "uninstallFailed". */
std::string describeEntry (const ProductEntry& entry);
} // namespace tolvin::vesk_cli
