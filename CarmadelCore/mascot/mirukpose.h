#pragma once

// The mascot's pose at one moment of its animation. The overlay applies it to
// the mascot image as a translation, then a rotation, then a scale, and sets
// its opacity. The defaults are the neutral pose.
struct MirukPose
{
    double tx = 0; // horizontal offset, a fraction of the image width (positive: right)
    double ty = 0; // vertical offset, a fraction of the image height (positive: down)
    double r = 0;  // rotation in degrees (positive: clockwise)
    double s = 1;  // uniform scale
    double sy = 1; // extra vertical scale: the image is scaled by s × sy vertically
    double o = 1;  // opacity, 0 to 1

    bool operator==(const MirukPose &) const = default;
};
