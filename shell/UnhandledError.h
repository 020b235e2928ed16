#pragma once
// The general error report: an error that no operation catches ends up in
// one message box with its text, and the program goes on. Qt lets no
// exception cross its event loop, so every handler a control calls runs
// inside runGuarded.
#include <functional>
#include <string>

class QWidget;

using UnhandledErrorReporter = std::function<void(const std::string& message)>;

// Headless runs and tests replace the message box; an empty reporter
// restores it. Returns the one it replaced.
UnhandledErrorReporter setUnhandledErrorReporter(UnhandledErrorReporter reporter);
void reportUnhandledError(QWidget* parent, const std::string& message);
void runGuarded(QWidget* parent, const std::function<void()>& handler);
