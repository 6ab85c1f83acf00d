/*
 * Link-time stand-in for the receiver's "libdl.so.0": the module imports
 * nothing from it, it only has to name it among its needed libraries.
 */
int kesmor_receiver_libdl_stub;
