/*
 * Declares lowerTime() and passes base/clock.h on to its includers.
 */
#pragma once

#include "base/clock.h"

int lowerTime();
