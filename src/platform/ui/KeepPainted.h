#pragma once
// Lets the windows paint while the program's one thread is busy with a long piece of work or waits for the
// database, without starting other work meanwhile: input and closing are dropped (a click made while the program
// was busy must not act once it is done), and a timer is held back until its next interval.

namespace ui {

// Handles pending events for about ms milliseconds (once, for 0) under those rules. Calls nest.
void keepPainted(int ms = 0);

} // namespace ui
