#include "driver/Tour.h"

namespace driver {

std::string_view Tour::script() {
    return R"TOUR(# The tour of the embedded desktop.
echo Welcome to Tuckaway's simulated desktop.
snapshot desktop.png
dump frontmost
)TOUR";
}

}  // namespace driver
