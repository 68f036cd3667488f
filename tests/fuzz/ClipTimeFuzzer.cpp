// libFuzzer target: the times a user types for a clip: into a time cell (a fresh entry's
// keystrokes, or the cell's text) and on the command line ("90", "1:30", "00:01:30.5"). The
// bytes are the text. A time read is never negative, and the text shown for it reads back as
// the same time.

#include "FuzzInput.h"

#include "controls/TimeEdit.h"
#include "core/U_TreelistFormat.h"

namespace {

constexpr int64_t kMicroseconds = 1000000;

// The cell's text for whole seconds reads back as those seconds.
void ShownTimeReadsBack(int64_t seconds) {
    const std::optional<int64_t> again = ParseTime(FormatSeconds(seconds));
    FUZZ_REQUIRE(again && *again == seconds * kMicroseconds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = FuzzText(data, size);
    if (const std::optional<int64_t> time = ParseTime(text)) {
        FUZZ_REQUIRE(*time >= 0);
        ShownTimeReadsBack(*time / kMicroseconds);
    }
    bool ok = false;
    const int64_t seconds = ParseSeconds(text, &ok);
    FUZZ_REQUIRE(ok ? seconds >= 0 && ParseTime(text) == seconds * kMicroseconds : seconds == 0);
    if (const std::optional<int64_t> entry = FreshEntrySeconds(text)) {
        FUZZ_REQUIRE(*entry >= 0);
        ShownTimeReadsBack(*entry);
    }
    return 0;
}
