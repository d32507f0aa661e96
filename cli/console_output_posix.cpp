/*
 * Writes the bytes unchanged with fputs, whose negative result means failure.
 */
#include "console_output.h"

bool WriteText(FILE* stream, const std::string& text) {
    return fputs(text.c_str(), stream) >= 0;
}
