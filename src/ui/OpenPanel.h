#pragma once
// The open panel: the person chooses an application bundle or a file. It
// runs modally and takes the answer from the platform's modal responder
// (platform/ModalResponder.h): "Open" with a path, or "Cancel". A path that
// does not exist, or that is not of an allowed type ("app": an application
// bundle; otherwise the file's extension, in any case), is refused like a missing answer:
// the run ends with kModalResponseAbort and the responder reports why.
//
// Main thread only.

#include <optional>
#include <string>
#include <vector>

namespace kit {

class OpenPanel {
public:
    std::string message;
    std::string directory;
    // Empty: any file. "app": application bundles.
    std::vector<std::string> allowedFileTypes;
    // Files only: a folder, a named pipe, a device or a socket under the
    // chosen path (also behind a symbolic link) is not offered, and an answer
    // naming one is refused like a missing file.
    bool regularFilesOnly = false;

    // kModalResponseOK with path() set, kModalResponseCancel, or
    // kModalResponseAbort (no acceptable answer).
    long runModal();
    const std::optional<std::string>& path() const { return path_; }

private:
    std::optional<std::string> path_;
};

}  // namespace kit
