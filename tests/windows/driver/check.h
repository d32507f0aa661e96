// The cases' checks, reported through GoogleTest: a failed check is a non-fatal failure at
// the line that made it, and every check also prints one line, so that a case's output
// tells how far it got.
#pragma once

#include <string>

// Returns `ok`, so that a case can stop where nothing after a failed step could pass.
bool Check(bool ok, const std::string& what, const char* file = __builtin_FILE(),
           int line = __builtin_LINE());
bool CheckText(const std::string& actual, const std::string& expected, const std::string& what,
               const char* file = __builtin_FILE(), int line = __builtin_LINE());

// Shows control characters as C escapes, so "\n" in a message box text is visible.
std::string Printable(const std::string& text);
