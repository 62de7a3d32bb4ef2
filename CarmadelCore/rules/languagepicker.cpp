/*
 * Answers from the screen alone, except on the child screen, where the pairing flag passes
 * straight through as the answer.
 */
#include "languagepicker.h"

namespace LanguagePicker {

bool isShown(AppRoute::Screen screen, bool childPairing)
{
    using AppRoute::Screen;
    switch (screen) {
    case Screen::child:
        return childPairing;
    case Screen::parentHome:
        return false;
    case Screen::pairing:
    case Screen::login:
    case Screen::welcome:
        break;
    }
    return true;
}

} // namespace LanguagePicker
