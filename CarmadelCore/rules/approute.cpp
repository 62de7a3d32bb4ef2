#include "approute.h"

namespace AppRoute {

Screen route(const Input &input)
{
    if (!input.legacySolo && !input.enrollment) {
        if (input.session)
            return Screen::parentHome;
        // The child choice wins when both were made.
        if (input.chosePairing)
            return Screen::pairing;
        if (input.choseParent)
            return Screen::login;
        return Screen::welcome;
    }
    if (!input.legacySolo && input.enrollment == DeviceKind::lending && !input.borrowing)
        return input.session ? Screen::parentHome : Screen::child;

    // Solo mode, a child device, or a lent computer in the child's hands.
    if (input.settingsRequested)
        return input.session ? Screen::parentHome : Screen::login;
    return input.welcomeRequested ? Screen::welcome : Screen::child;
}

bool isRestricted(const Input &input)
{
    if (input.legacySolo)
        return true;
    if (!input.enrollment)
        return false;
    switch (*input.enrollment) {
    case DeviceKind::child:
        return true;
    case DeviceKind::lending:
        return input.borrowing;
    }
    return false;
}

bool shouldResumeBorrowing(const Input &input)
{
    return input.enrollment == DeviceKind::lending && !input.borrowing && !input.session;
}

bool shouldEndBorrowing(const Input &input)
{
    return input.enrollment == DeviceKind::lending && input.borrowing && input.session && input.settingsRequested;
}

bool shouldEndLegacySolo(const Input &input)
{
    return input.legacySolo && input.session && input.settingsRequested;
}

} // namespace AppRoute
