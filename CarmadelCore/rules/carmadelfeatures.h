#pragma once

// Process-wide feature flags.
namespace CarmadelFeatures {

// Whether weekly schedule windows limit the computer and the parent console
// shows its schedule section. False in the product; nothing in the
// application switches it on.
bool scheduleEnabled();
void setScheduleEnabled(bool enabled);

// The largest number of extra minutes, in minutes.
inline constexpr int maxExtraMinutes = 180;

} // namespace CarmadelFeatures
