// The clipboard form of file paths: text for editors and terminals, URIs for file managers.
#pragma once

#include <string>
#include <vector>

class QMimeData;

namespace lanjing {

// text/plain: the paths in UTF-8, one per line (a byte that is not UTF-8 shows as U+FFFD);
// text/uri-list: a file URI per path, percent-encoded from the exact bytes, CRLF after each.
QMimeData* pathsMimeData(const std::vector<std::string>& paths);

}  // namespace lanjing
