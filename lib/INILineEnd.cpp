// The form of line end for lines added to the open text. A value is read up
// to the first carriage return and the first line feed after it: a line
// feed added after a value ended by a lone carriage return would make it run
// on to that line feed, and a carriage return added after a value ended by a
// lone line feed would lift the eleven-character bound on it. New lines in
// the form of the text's last line end leave every earlier line reading as
// it did.
#include "tapini.h"

const char *INILineEnd(void)
{
    uint32_t length = INITextLength();
    for (uint32_t i = length; i > 0; i--) {
        char c = INIBuffer[i - 1];
        if (c == '\n')
            return i >= 2 && INIBuffer[i - 2] == '\r' ? "\r\n" : "\n";
        if (c == '\r')
            return "\r";
    }
    return "\r\n";
}
