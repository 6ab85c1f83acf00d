/* A module importing a fortified function, which the receiver lacks. */
int __printf_chk(int flag, const char *format, ...);

int tiny_print(const char *text)
{
    return __printf_chk(1, "%s", text);
}
