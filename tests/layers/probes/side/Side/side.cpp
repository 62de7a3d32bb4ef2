/*
 * Adds 2 to lowerTime(), 2 + 2, and so returns 4.
 */
#include "Side/side.h"

#include "Lower/lower.h"

int sideTime()
{
    return lowerTime() + 2;
}
