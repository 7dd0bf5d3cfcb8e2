#pragma once
// The main block: names the application, creates every window once, shows the splash while it does, and runs
// the message loop.

class QApplication;

// Runs the program; returns the process exit code.
int RunProgram(QApplication& app);

// The start of RunProgram before the message loop: names the application, makes the main window (false when its
// create handler ends the program) and every other window, the splash shown meanwhile. The main window is not
// shown yet.
bool CreateProgramWindows(QApplication& app);
