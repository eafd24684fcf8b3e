// Texture and entry names come from game files that anyone can edit; when
// they are joined to a chosen folder to make an export file name, a name
// with a separator or a parent step would write somewhere else, and a NUL
// would cut the name short in the platform's file calls. Such names are
// refused rather than cleaned, so the user sees which texture is at fault.
#include "formats/safe_name.h"

namespace tr {

bool isSafeFileName(std::string_view name)
{
    if (name.empty())
        return false;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return false;
    return name.find("..") == std::string_view::npos;
}

} // namespace tr
