// The browser host's module memory as a whole (link_static.cpp): the
// settings checker runs the module's own store and settings table, whose
// state is the module's too, so a check keeps the memory of the module
// being tried and puts it back afterwards.
#ifndef PAGE_MODULE_MEMORY_H
#define PAGE_MODULE_MEMORY_H

#include <vector>

namespace page
{

std::vector<char> module_memory();
void set_module_memory(const std::vector<char> &bytes);

} // namespace page

#endif
