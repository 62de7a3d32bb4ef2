/*
 * Declares upperTime() and passes Lower/lower.h on to its includers.
 */
#pragma once

#include "Lower/lower.h"

int upperTime();
