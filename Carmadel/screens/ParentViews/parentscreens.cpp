/*
 * Creates the widget for a console route; no parent is passed to the new screen, so the caller has
 * to take ownership, and only the sign-in screen receives the scheduler.
 */
#include "parentscreens.h"

#include "loginview.h"
#include "parenthomeview.h"

namespace ParentScreens {

QWidget *make(AppRoute::Screen screen, ParentConsole &console, ConsoleApp &app, Scheduler &scheduler)
{
    switch (screen) {
    case AppRoute::Screen::login:
        return new LoginView(console, app, scheduler);
    case AppRoute::Screen::parentHome:
        return new ParentHomeView(console, app);
    case AppRoute::Screen::child:
    case AppRoute::Screen::pairing:
    case AppRoute::Screen::welcome:
        break;
    }
    return nullptr;
}

} // namespace ParentScreens
