// Desktop shell services: open a file with its program, show it selected in the file manager,
// move files to the trash. Paths are the exact bytes of the file path.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lanjing {

// Called at most once, later, on the UI thread, when no program could show the file or its
// folder; never on success. An empty function is not called.
using ShellFailure = std::function<void()>;

class Shell {
public:
    virtual ~Shell() = default;
    virtual void openWithDefaultProgram(const std::string& path, ShellFailure failed) = 0;
    virtual void revealInFolder(const std::string& path, ShellFailure failed) = 0;
    // Moves each path to the trash; returns the paths that could not be moved. Never deletes.
    virtual std::vector<std::string> moveToTrash(const std::vector<std::string>& paths) = 0;
};

}  // namespace lanjing
