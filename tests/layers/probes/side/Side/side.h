/*
 * Declares sideTime() without includes, so only side.cpp names Lower.
 */
#pragma once

int sideTime();
