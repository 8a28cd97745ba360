// libFuzzer entry; built once per reader with LUMORA_FUZZ_TARGET naming it.
#include "fuzz/fuzz_targets.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    lumora::fuzz::runTarget(LUMORA_FUZZ_TARGET, data, size);
    return 0;
}
