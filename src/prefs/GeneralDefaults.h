#pragma once
// Registration of the defaults of the general settings.

namespace tuckaway {

// One registration of the eight general switches. Main thread.
void registerGeneralDefaults();

}  // namespace tuckaway
