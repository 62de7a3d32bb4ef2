/*
 * Adds 1 to lowerTime(), giving 3; upper.h brings the declaration.
 */
#include "Upper/upper.h"

int upperTime()
{
    return lowerTime() + 1;
}
