#pragma once
// What the program's windows and entry fields tell assistive technology beyond what Qt
// tells of them by itself.

// Installs it for every window and entry field made from then on; the application calls
// it once, at its start.
void installAccessibility();
