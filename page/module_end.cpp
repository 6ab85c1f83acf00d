// Marks the end of the module's writable memory: linked right after the
// module's own objects (module_begin.cpp).
extern "C" {
__attribute__((used)) volatile char kesmor_page_data_end[4] = {1, 2, 3, 4};
__attribute__((used)) volatile char kesmor_page_bss_end[4];
}
