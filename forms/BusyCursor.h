#pragma once
// The busy cursor over the program's windows while a command waits inside its handler.

class BusyCursor {
public:
    BusyCursor() = default;
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Shows it at once, though the event loop does not run until the command ends.
    void show();

private:
    bool shown_ = false;
};
