#pragma once

#include "rules/approute.h"

class ConsoleApp;
class ParentConsole;
class QWidget;
class Scheduler;

// The parent console's screens for the root view: the sign-in screen on the
// sign-in route and the home on the parent route.
namespace ParentScreens {

// Null for every other screen.
QWidget *make(AppRoute::Screen screen, ParentConsole &console, ConsoleApp &app, Scheduler &scheduler);

} // namespace ParentScreens
