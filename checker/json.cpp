/*
 * Passes the text on to app::json_string, so no escaping rules live here.
 */
#include "json.h"

#include "json_bytes.h"

namespace kesmor_ini
{

std::string json_string(const std::string &text)
{
    return app::json_string(text);
}

} // namespace kesmor_ini
