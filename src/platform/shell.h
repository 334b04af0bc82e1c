// Desktop shell services: open a file with its program, show it selected in the file manager,
// move files to the trash. Paths are the exact bytes of the file path.
#pragma once

#include <string>
#include <vector>

namespace lanjing {

class Shell {
public:
    virtual ~Shell() = default;
    virtual void openWithDefaultProgram(const std::string& path) = 0;
    virtual void revealInFolder(const std::string& path) = 0;
    // Moves each path to the trash; returns the paths that could not be moved. Never deletes.
    virtual std::vector<std::string> moveToTrash(const std::vector<std::string>& paths) = 0;
};

}  // namespace lanjing
