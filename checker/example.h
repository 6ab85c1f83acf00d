// The example kesmor.ini of the release bundle.
#ifndef KESMOR_CHECKER_EXAMPLE_H
#define KESMOR_CHECKER_EXAMPLE_H

#include <string>

namespace kesmor_ini
{

std::string example_file();

} // namespace kesmor_ini

#endif
