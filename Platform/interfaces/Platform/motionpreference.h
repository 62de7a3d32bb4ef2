#pragma once

namespace Platform {

// The desktop's accessibility wish for less motion on screen.
class MotionPreference
{
public:
    virtual ~MotionPreference() = default;

    // True when animations should be replaced by plain fades. Answers at once
    // from what the desktop last reported; false until it has answered.
    virtual bool reduceMotion() const = 0;
};

} // namespace Platform
