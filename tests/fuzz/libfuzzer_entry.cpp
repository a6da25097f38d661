// libFuzzer entry: the first byte picks the path, the rest is its input.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/text_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    switch (data[0] % 3) {
    case 0: CheckCoordsPath(data + 1, size - 1); break;
    case 1: CheckStatusPath(data + 1, size - 1); break;
    case 2: CheckIterationsPath(data + 1, size - 1); break;
    }
    return 0;
}
