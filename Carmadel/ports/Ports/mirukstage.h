#pragma once

struct MirukCue;

// The shared mascot overlay, as the demo job plays on it.
class MirukStage
{
public:
    virtual ~MirukStage() = default;
    // Shows the cue; false when it cannot be shown (no artwork, no screen).
    virtual bool play(const MirukCue &cue) = 0;
    // The desktop asks for reduced motion.
    virtual bool reducedMotion() const = 0;
};
