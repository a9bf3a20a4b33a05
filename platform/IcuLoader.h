#pragma once

#include <string>

// Where the system's ICU common library lives. GB2312 tables are converted through it; it is
// loaded at run time, and a table needing it loads empty when the library cannot be opened.
//
// On Android the library sits at "/system/lib/libicuuc.so". On the desktop the versioned name of
// the installed ICU common library is looked up once (libicuuc.so.NN, as the dynamic loader finds
// it). An explicit setting (tests, a packaged build) overrides both.

// The path (or loader name) handed to dlopen for the ICU common library. Empty when no ICU
// library can be found on this machine.
std::string getIcuLibraryPath();

// Overrides the path; an empty text goes back to the platform's default.
void setIcuLibraryPath(const std::string& path);
