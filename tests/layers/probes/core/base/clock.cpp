/*
 * Returns the fixed value 1 on which lowerTime() builds.
 */
#include "base/clock.h"

int coreTime()
{
    return 1;
}
