// libFuzzer target: any bytes through the 3DS counting pass and, when accepted,
// the store, the filling pass and the refresh.
#include <span>
#include <string>

#include "fuzz_check.h"
#include "mesh/normals.h"
#include "sources/reader_3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> file(data, size);
    std::string why;
    if (!count3ds(file, why))
        return 0;
    allocateStore();
    require(fill3ds(file));  // what the counting pass accepts, the filling pass reads
    refreshDerived();
    checkLoadedMesh();
    return 0;
}
