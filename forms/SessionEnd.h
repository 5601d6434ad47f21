#pragma once

// The end of the desktop session (logging out, shutting down) asks programs to leave with
// SIGTERM. From this call on, the program then closes its windows as their close buttons
// would, between two events, and so ends as it always does, with exit code 0.
void closeWindowsOnTerminate();
