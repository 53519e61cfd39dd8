// libFuzzer entry (configure with -DQUMO_FUZZ=ON and clang): arbitrary bytes into the
// subscription parser and the share-link builders.
#include <cstddef>
#include <cstdint>

#include "fuzzInput.h"
#include "testProfile.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TestProfile::isolate();
    TestProfile::useApplicationNames();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzSubscriptionInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
