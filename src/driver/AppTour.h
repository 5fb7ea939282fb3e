#pragma once
// The second part of the guided tour (`tuckaway --tour`): Tuckaway itself on
// the embedded desktop, tucking and restoring windows in each form, with
// narration and snapshots. It follows the desktop's own tour (Tour).

#include <string_view>

namespace driver {

class AppTour {
public:
    static std::string_view script();
};

}  // namespace driver
