// libFuzzer target: the splice of a whole filter-graph text around the engine's own filters, as
// extra options and the preview hand it over, and each filter found made from its parameters.

#include "FuzzInput.h"

#include "engine/filters/NativeFilter.h"
#include "engine/filters/NativeFilterText.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    RegisterNativeFilters(); // texts name them only once the engine has them
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = FuzzText(data, size);
    const TSplicedGraphText spliced = SpliceNativeFilters(text);
    // A text without the engine's filters goes to the filter library untouched.
    FUZZ_REQUIRE(!spliced.Uses.empty() || spliced.Text == text);
    for (size_t use = 0; use < spliced.Uses.size(); ++use) {
        // Both open ends of every use are in the text, so the graph can be joined up.
        FUZZ_REQUIRE(spliced.Text.contains(NativeFilterInLabel(use)));
        FUZZ_REQUIRE(spliced.Text.contains(NativeFilterOutLabel(use)));
        TNativeFilter::Create(spliced.Uses[use].Kind, spliced.Uses[use].Parameters);
    }
    return 0;
}
