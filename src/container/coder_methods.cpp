#include "container/coder_methods.h"

#ifdef TR_HAVE_RLE_CODER
#include "container/rle_coder.h"
#endif
#ifdef TR_HAVE_LZH_CODER
#include "container/lzh_coder.h"
#endif

namespace tr {

namespace {

const CoderMethod kMethods[kMethodCount] = {
    {methodNON, "NON", compressStored, expandStored},
#ifdef TR_HAVE_RLE_CODER
    {methodRLE, "RLE", compressRLE, expandRLE},
#else
    {methodRLE, "RLE", nullptr, nullptr},
#endif
#ifdef TR_HAVE_LZH_CODER
    {methodLZH, "LZH", compressLZH, expandLZH},
#else
    {methodLZH, "LZH", nullptr, nullptr},
#endif
    {methodCUS, "CUS", nullptr, nullptr},
    {methodLH5, "LH5", compressLH5, expandLH5},
};

} // namespace

const CoderMethod* coderMethodByIndex(int index)
{
    return index >= 0 && index < kMethodCount ? &kMethods[index] : nullptr;
}

const CoderMethod* coderMethodById(std::string_view id)
{
    for (const CoderMethod& m : kMethods)
        if (id == m.id)
            return &m;
    return nullptr;
}

} // namespace tr
