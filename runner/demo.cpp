// The built-in demo: what tap_run plays when it is given no scenario.
#include "runner.h"

namespace runner
{

// The expected values depend on each other, so a changed key press shifts those after it. The
// second window value halves, rounding down: 3:00, 1:30, 0:45, 0:22, 0:11. The third sums the
// jumps: 3:00 - 1:30 + 0:45 - 0:22 = 1:53, and undo takes it back to 2:15. Blue then adds 60
// seconds, 1336 to 1396. In the menu one press of Right turns 3:00 into 3:05, stored as 185
// seconds.
const char kDemoScenario[] = R"(# A viewer skips an advertisement break in a one-hour recording; the
# recording plays on while the viewer presses a key every second and a half.
uptime 5400.00 10000.00
start
expect message "kesmor v{version} starting .."
play recording 60:00 360000 at 120000
screenshot 01-playing
# The break ends somewhere ahead: close in on it with Right and Left.
key Right
expect window +3:00 " 1:30" +3:00
screenshot 02-first-jump
wait 150
key Left
expect window -1:30 " 0:45" +1:30
wait 150
key Right
expect window +0:45 " 0:22" +2:15
wait 150
key Left
expect window -0:22 " 0:11" +1:53
screenshot 03-closing-in
# One jump too far back: undo it.
wait 150
key undo
expect window +0:45 " 0:22" +2:15
expect seconds 1336
screenshot 04-undone
# A fixed jump forward with the Blue key.
wait 150
key Blue
expect window +1:00 " 1:00" +3:15
expect seconds 1396
screenshot 05-fixed-jump
# Open the settings from the window and make the first jump longer.
wait 150
key settings
expect menu open
wait 150
key Down
wait 150
key Down
expect menu cursor "Left/Right keys jump"
wait 150
key Right
expect menu "Left/Right keys jump" " 3:05"
screenshot 06-settings
wait 150
key close
expect settings default_jump=185
expect window " 0:00" " 3:05" " 0:00"
screenshot 07-window-again
# Left alone, the window closes after its time-out.
wait 3100
expect window none
screenshot 08-closed
)";

} // namespace runner
