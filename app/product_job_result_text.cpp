/*
 * Turns a job's result into text by asking the variant for an outcome first and otherwise joining
 * its errors' messages; an empty error list gives an empty string.
 */
#include "app/product_job_result_text.h"

#include <variant>

namespace tolvin
{
std::string resultText (const ProductJob::Result& result)
{
    if (const auto* outcome = std::get_if<ProductJob::Outcome> (&result))
        return *outcome == ProductJob::Outcome::completed ? "completed" : "cancelled";

    std::string names;
    for (const auto& error : std::get<ProductJob::Errors> (result))
    {
        if (! names.empty())
            names += ' ';
        names += error.message();
    }
    return names;
}
} // namespace tolvin
