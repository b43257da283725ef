#pragma once

#include "app/CommandLine.h"

// Each returns the process exit status.
int runBridgeRegistration(const BridgeRegistration& mode);
int runMediaCheck();
int runApplication(const ApplicationRun& mode, int argc, char** argv);
// Replaces this process with the panel program; returns only when that fails.
int startPanel(char** argv);
