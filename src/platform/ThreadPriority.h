#pragma once

// Gives the calling thread the priority the fetch workers run at (`tpLowest`):
// clearly below the user interface, still above idle-only scheduling, so that
// fetching and stripping yield to the window without starving on a busy box.
// Best effort: a system that refuses the change leaves the thread as it is.
void SetCurrentThreadLowestPriority();
