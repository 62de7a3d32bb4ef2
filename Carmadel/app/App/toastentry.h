#pragma once

class PlatformChoice;

// The entry of a toast process (the toast job): the application object on
// the platforms chosen, the toasts read from standard input and drawn, and
// nothing else of the application's.
int runToastJob(PlatformChoice &platforms);
