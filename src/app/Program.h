#pragma once
// The main block: names the application, creates every window once, shows the splash while it does, and runs
// the message loop.

class QApplication;

// Runs the program; returns the process exit code.
int RunProgram(QApplication& app);
