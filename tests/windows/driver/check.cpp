/*
 * A passing check prints an "ok" line and flushes it at once, so the output shows how far a case
 * got even if it then hangs; a failing one becomes a non-fatal GoogleTest failure at the caller's
 * file and line. CheckText quotes the actual text, adding the expected text only when they differ.
 */
#include "check.h"

#include <gtest/gtest.h>

#include <cstdio>

bool Check(bool ok, const std::string& what, const char* file, int line) {
    if (ok) {
        printf("  ok   %s\n", what.c_str());
        fflush(stdout);
    } else {
        ADD_FAILURE_AT(file, line) << what;
    }
    return ok;
}

bool CheckText(const std::string& actual, const std::string& expected, const std::string& what,
               const char* file, int line) {
    bool same = actual == expected;
    std::string text = what + ": \"" + Printable(actual) + "\"";
    if (!same) {
        text += ", expected \"" + Printable(expected) + "\"";
    }
    return Check(same, text, file, line);
}

std::string Printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c < 0x20) {
            // Other control bytes become a four-character hex escape, so byte 1 shows as "\x01";
            // eight bytes hold it and its terminator.
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}
