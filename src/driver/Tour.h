#pragma once
// The guided tour of the embedded desktop (`tuckaway --tour`): a script in the
// command language whose `echo` lines narrate what happens, with snapshots a
// person can look at afterwards.

#include <string_view>

namespace driver {

class Tour {
public:
    static std::string_view script();
};

}  // namespace driver
