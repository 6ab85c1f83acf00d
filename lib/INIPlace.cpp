// The place the store works in when it works by paths: "" (the
// application's current directory) whenever no store operation runs.
#include "tapini.h"

char INIPlace[TAPDIR_PATHLEN];
