#pragma once

// Where the sources and this build's programs are: absolute paths, defined in a file that
// tests/CMakeLists.txt writes for each build.

namespace TestPaths {
extern const char sourceDir[]; // the top of the sources
extern const char binaryDir[]; // the top of this build
extern const char cliPath[]; // the map2qcf command
extern const char guiPath[]; // map2qcf-gui; empty in a build without the window
extern const char failingCallsPath[]; // the library of FailingCalls.cpp; empty off POSIX
}
