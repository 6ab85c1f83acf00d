// The example settings file: every stored setting at its compiled-in
// default, in table order, in the form the module writes.
#include "example.h"

#include "app.h"

namespace kesmor_ini
{

std::string example_file()
{
    std::string out = "; kesmor settings, each at its default; see the user guide\r\n";
    for (const app::Setting &e : app::settings())
        if (e.key)
            out += std::string(e.key) + "=" + std::to_string(e.value) + "\r\n";
    return out;
}

} // namespace kesmor_ini
