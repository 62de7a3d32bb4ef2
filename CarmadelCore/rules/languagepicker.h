#pragma once

#include "approute.h"

// Whether the language picker shows on a screen.
namespace LanguagePicker {

// On the child screen only while the child side is pairing; never on the
// parent console; always on the pairing, sign-in and onboarding screens.
bool isShown(AppRoute::Screen screen, bool childPairing);

} // namespace LanguagePicker
