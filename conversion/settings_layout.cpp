/*
 * Judges whether a file can be converted and says why not, builds the target header, and forms
 * output names from a UTC time. NextFreeStamp and NoteStampTaken share one range of taken stamps,
 * so a caller can skip a whole run of taken names without asking again for each one.
 */
#include "settings_layout.h"

#include <cstdio>
#include <cstring>

namespace settings {

namespace {

// Two uppercase digits per byte, separated by single spaces: {0x2C, 0x01} gives "2C 01", and a
// count of zero gives an empty string.
std::string HexBytes(const unsigned char* bytes, size_t count) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < count; i++) {
        if (i > 0) {
            text += ' ';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

}  // namespace

bool HasSourceSignature(const SettingsHeader& header) {
    for (size_t i = 0; i < kSignatureSize; i++) {
        if (header.bytes[kSignatureOffset + i] != kSourceSignature[i]) {
            return false;
        }
    }
    return true;
}

bool IsConvertibleSource(const SettingsHeader& header, uint64_t size) {
    return size >= kMinSourceSize && HasSourceSignature(header);
}

std::string DescribeUnconvertibleSource(const SettingsHeader& header, size_t headerBytesRead,
                                        uint64_t size) {
    // A short file or a truncated header is reported by its size before the signature is looked
    // at, so a 10-byte file says "it has 10 bytes" whatever it holds.
    if (size < kMinSourceSize || headerBytesRead < kHeaderSize) {
        return "it has " + std::to_string(size) + " bytes, fewer than the " +
               std::to_string(kMinSourceSize) + " of a settings-file";
    }
    const unsigned char* signature = header.bytes + kSignatureOffset;
    const unsigned char kTargetSignature[kSignatureSize] = {0x2C, kTargetLayoutByte, 0x00, 0x00};
    if (std::memcmp(signature, kTargetSignature, kSignatureSize) == 0) {
        return "it is already converted (signature 2C 05 00 00)";
    }
    return "its signature is " + HexBytes(signature, kSignatureSize) + ", not 2C 01 00 00";
}

SettingsHeader MakeTargetHeader(const SettingsHeader& sourceHeader) {
    SettingsHeader target = sourceHeader;
    target.bytes[kLayoutByteOffset] = kTargetLayoutByte;
    return target;
}

std::string MakeOutputFileName(const UtcTime& time) {
    // Wide enough for the largest 16-bit values in every field.
    char stamp[64];
    snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d_%02d.%02d.%02d.%03d.BIN", time.year,
             time.month, time.day, time.hour, time.minute, time.second, time.millisecond);
    return std::string(kOutputNamePrefix) + stamp;
}

UtcMilliseconds NextFreeStamp(UtcMilliseconds now, const TakenStamps& taken) {
    // With 100..102 taken, a clock reading of 101 gives 103 and a reading of 99 gives 99. The
    // default range (first 0, last -1) contains no stamp.
    return now >= taken.first && now <= taken.last ? taken.last + 1 : now;
}

void NoteStampTaken(UtcMilliseconds stamp, TakenStamps* taken) {
    // With 100..102 taken, stamp 103 extends the range to 100..103, while 200 starts it anew as
    // 200..200. An empty range is always started anew.
    if (taken->first <= taken->last && stamp == taken->last + 1) {
        taken->last = stamp;
    } else {
        taken->first = taken->last = stamp;
    }
}

}  // namespace settings
