// The method table. Its rows are file format: the index is an entry's Method
// byte and the ID an archive header's MethodId, so no row ever moves.
#include "container/coder_methods.h"

#include "container/lzh_coder.h"
#include "container/rle_coder.h"

namespace tr {

namespace {

const CoderMethod Methods[MethodCount] = {
    {methodNON, "NON", compressStored, expandStored},
    {methodRLE, "RLE", compressRLE, expandRLE},
    {methodLZH, "LZH", compressLZH, expandLZH},
    {methodCUS, "CUS", nullptr, nullptr},
    {methodLH5, "LH5", compressLH5, expandLH5},
};

} // namespace

const CoderMethod* coderMethodByIndex(int index)
{
    return index >= 0 && index < MethodCount ? &Methods[index] : nullptr;
}

const CoderMethod* coderMethodById(std::string_view id)
{
    for (const CoderMethod& m : Methods)
        if (id == m.id)
            return &m;
    return nullptr;
}

} // namespace tr
