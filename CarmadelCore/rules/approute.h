#pragma once

#include <optional>

// Which of the five screens the window shows, from a handful of facts about
// the computer, and the switches the shell makes when those facts change.
namespace AppRoute {

enum class Screen {
    child,      // the child computer's status screen
    pairing,    // the pairing-code screen
    parentHome, // the parent console
    login,      // parent sign-in
    welcome,    // the onboarding choice
};

enum class DeviceKind {
    child,   // this computer is a child device of a family
    lending, // a parent's computer lent to a child, listed in the family
};

struct Input
{
    // Absent while the computer holds no child credentials or no family.
    std::optional<DeviceKind> enrollment = {};
    // A lent computer is in the child's hands right now.
    bool borrowing = false;
    // A parent is signed in on this computer.
    bool session = false;
    // The parent settings were asked for (after the PIN gate).
    bool settingsRequested = false;
    // The computer runs the older solo mode.
    bool legacySolo = false;
    // Onboarding choices: a child's computer, a parent's computer.
    bool chosePairing = false;
    bool choseParent = false;
    // The user asked to return to the onboarding choice.
    bool welcomeRequested = false;

    bool operator==(const Input &) const = default;
};

Screen route(const Input &input);

// Whether the computer is under a child's limits.
bool isRestricted(const Input &input);

// A lent computer that no parent is using goes back to the child.
bool shouldResumeBorrowing(const Input &input);
// A parent who passed the PIN gate and signed in takes a lent computer back.
bool shouldEndBorrowing(const Input &input);
// Signing in from the settings of a solo computer makes it a parent console.
bool shouldEndLegacySolo(const Input &input);

} // namespace AppRoute
