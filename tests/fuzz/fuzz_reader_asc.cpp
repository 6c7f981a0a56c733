// libFuzzer target: any bytes through the ASC counting pass and, when accepted,
// the store, the filling pass and the refresh.
#include "fuzz_check.h"
#include "sources/reader_asc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzObjectReader(data, size, countAsc, fillAsc);
}
