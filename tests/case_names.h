#pragma once
// Names parameterised cases after their description: gtest allows only
// letters, digits and underscores in a case name.
#include <cctype>
#include <string>

namespace tr::testing_support {

struct NameFromWhat {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    }
};

} // namespace tr::testing_support
