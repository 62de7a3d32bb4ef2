#pragma once

class PlatformChoice;

// The process entry: creates the application object on the platforms chosen
// and runs it.
int runApplication(PlatformChoice &platforms);
