/*
 * Declares coreTime() and needs no other header for it.
 */
#pragma once

int coreTime();
