/*
 * Answers the reduced-motion query from a flag that starts false; setting it sends no signal.
 */
#pragma once

#include "Platform/motionpreference.h"

namespace Platform {

class FakeMotionPreference final : public MotionPreference
{
public:
    bool reduceMotion() const override { return m_reduce; }
    void setReduceMotion(bool reduce) { m_reduce = reduce; }

private:
    bool m_reduce = false;
};

} // namespace Platform
