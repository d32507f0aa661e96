// The two layouts of a settings file and the name of a converted copy.
//
// Source layout (signature 2C 01 00 00), N bytes, N >= 8026:
//   [0, 16)          header
//   [16, 8026)       leading block of the body
//   [8026, N)        trailing block, may be empty
// Target layout (signature 2C 05 00 00), N + 24760 bytes:
//   [0, 16)          the source header with byte 7 set to 0x05
//   [16, 8026)       the source's leading block
//   [8026, 32786)    inserted block, all 0x00
//   [32786, N+24760) the source's trailing block
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "utc_clock.h"

namespace settings {

constexpr size_t kHeaderSize = 16;
constexpr size_t kLeadingBlockSize = 8010;
constexpr size_t kInsertedBlockSize = 24760;
constexpr size_t kSplitOffset = kHeaderSize + kLeadingBlockSize;  // 8026
constexpr uint64_t kMinSourceSize = kSplitOffset;

constexpr size_t kSignatureOffset = 6;
constexpr size_t kSignatureSize = 4;
constexpr unsigned char kSourceSignature[kSignatureSize] = {0x2C, 0x01, 0x00, 0x00};
// Only byte 7 tells the layouts apart; the other three signature bytes are shared.
constexpr size_t kLayoutByteOffset = 7;
constexpr unsigned char kTargetLayoutByte = 0x05;

constexpr const char* kOutputNamePrefix = "Settings_2C050000_";

struct SettingsHeader {
    unsigned char bytes[kHeaderSize];
};

// True when the 16 bytes carry the source signature 2C 01 00 00 at offsets 6..9,
// compared one byte at a time.
bool HasSourceSignature(const SettingsHeader& header);

// True when a file of `size` bytes starting with `header` can be converted.
bool IsConvertibleSource(const SettingsHeader& header, uint64_t size);

// Why a file cannot be converted, for people ("it is already converted ..."), given its
// first `headerBytesRead` bytes (at most 16) and its size.
std::string DescribeUnconvertibleSource(const SettingsHeader& header, size_t headerBytesRead,
                                        uint64_t size);

// The header of the converted file: the source header with byte 7 set to 0x05.
SettingsHeader MakeTargetHeader(const SettingsHeader& sourceHeader);

// "Settings_2C050000_YYYY-MM-DD_hh.mm.ss.mmm.BIN" of `time`, every field zero-padded.
std::string MakeOutputFileName(const UtcTime& time);

// The stamps whose names are known to be taken, one after another: every stamp from
// `first` to `last`; none while first > last.
struct TakenStamps {
    UtcMilliseconds first = 0;
    UtcMilliseconds last = -1;
};

// The one rule for a converted file's name, kept by the tool, the dialog and the web page
// alike: the stamp is the clock reading `now`, unless `now` is among the known-taken
// stamps; then it is the first millisecond after them. Whoever names a file notes the
// stamp it used, or found taken, with NoteStampTaken and asks again: a taken name moves on
// to the next free millisecond, and a run of files within one millisecond walks past the
// names already taken without asking for each.
UtcMilliseconds NextFreeStamp(UtcMilliseconds now, const TakenStamps& taken);

// Adds `stamp` to the known-taken stamps: it extends them when it follows the last,
// otherwise it starts them anew.
void NoteStampTaken(UtcMilliseconds stamp, TakenStamps* taken);

}  // namespace settings
