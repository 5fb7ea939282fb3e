#pragma once
// Error lines of the framework itself (a settings file moved aside, a table
// that cannot be read). The logger stands above kit, so kit reports through
// this hook; by default a line goes to stderr.

#include <functional>
#include <string>

namespace kit {

// Replaces the handler (an empty function restores the stderr default).
// Any thread; the handler may be called from any thread.
void setDiagnosticHandler(std::function<void(std::string)> handler);

// Reports one line through the current handler.
void reportDiagnostic(std::string line);

}  // namespace kit
