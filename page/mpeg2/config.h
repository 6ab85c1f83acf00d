/* libmpeg2's build settings for WebAssembly: portable C only (no
   architecture's assembly, no run-time detection of one), its buffers
   aligned to 16 bytes. */
#define ATTRIBUTE_ALIGNED_MAX 64
#define HAVE_BUILTIN_EXPECT 1
