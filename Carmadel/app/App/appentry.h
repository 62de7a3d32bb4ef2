#pragma once

// The process entry: creates the application object and runs it.
int runApplication(int argc, char **argv);
