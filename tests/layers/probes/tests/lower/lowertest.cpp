/*
 * Exits with 0 if lowerTime() gives 2, else with 1.
 */
#include "Lower/lower.h"

int main()
{
    return lowerTime() == 2 ? 0 : 1;
}
