// Marks the start of the module's writable memory: linked before the
// module's own objects, whose data and zero-filled variables the linker
// then places after these, in the order of the link (link_static.cpp).
extern "C" {
__attribute__((used)) volatile char kesmor_page_data_begin[4] = {1, 2, 3, 4};
__attribute__((used)) volatile char kesmor_page_bss_begin[4];
}
