/* A module with code that runs at load, before the host starts it. */
static int loaded;

__attribute__((constructor)) static void at_load(void)
{
    loaded = 1;
}

int tiny_loaded(void)
{
    return loaded;
}
