// libFuzzer entry, one object for every reader: the binary's name (fuzz_<reader>) picks the reader,
// so the entry is compiled once however many readers there are.
#include "fuzz/fuzz_targets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string g_target;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    std::string name = *argc > 0 ? (*argv)[0] : "";
    name.erase(0, name.find_last_of('/') + 1);
    const std::string prefix = "fuzz_";
    const auto &names = lumora::fuzz::targetNames();
    if (name.rfind(prefix, 0) == 0)
        name.erase(0, prefix.size());
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        std::fprintf(stderr, "%s names no fuzz entry (fuzz_<reader> expected)\n", (*argv)[0]);
        std::exit(2);
    }
    g_target = name;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    lumora::fuzz::runTarget(g_target, data, size);
    return 0;
}
