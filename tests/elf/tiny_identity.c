/* A module whose identity sections are each wrong in one way. */
#define SECTION(name) __attribute__((section(name), aligned(4), used))

SECTION("._tap_header") const unsigned char __tap_Header__[32] = "TFAPMIPZ\x10";
SECTION("._tap_id") const unsigned int __tap_ud__ = 1;
SECTION("._tap_id") const unsigned int tiny_second_id = 2; /* a second object */
SECTION("._tap_program_name") const char __tap_program_name__[64] = "kesmor v1.12";
SECTION("._tap_author_name") char __tap_author_name__[64] = "written to"; /* not const */
SECTION("._tap_description") const char __tap_description__[128] = "text\0then more";
SECTION("._tap_etcinfo") const char __tap_etc_str__[64] = "Dec 22 2026 12:00:00";
