/*
 * Adds 1 to coreTime(), giving 2; coreTime() is declared through lower.h.
 */
#include "Lower/lower.h"

int lowerTime()
{
    return coreTime() + 1;
}
