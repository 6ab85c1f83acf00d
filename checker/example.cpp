// The example settings file: every stored setting at its compiled-in
// default, in table order, in the form the module writes.
#include "example.h"

#include "config.h"

namespace kesmor_ini
{

std::string example_file()
{
    std::string out = "; kesmor settings, each at its default; see the user guide\r\n";
    for (int i = 0; i < config_num; i++)
        if (config[i].name)
            out += std::string(config[i].name) + "=" + std::to_string(config[i].value) + "\r\n";
    return out;
}

} // namespace kesmor_ini
