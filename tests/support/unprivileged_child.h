// Runs a piece of a test in a forked child that acts as an unprivileged user, so that file
// permissions hold even when the tests run as root (root reads and writes past them).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "support/temp_tree.h"

namespace lanjing::testing {

// The user the child becomes when the tests run as root: "nobody".
inline constexpr uid_t kUnprivilegedId = 65534;

// When the tests run as root, hands every file and folder of the tree to the unprivileged user,
// so that the child owns them and only the permission bits the test sets can stop it.
void handToUnprivilegedUser(const TempTree& tree);

// Forks; the child drops to the unprivileged user (all of its user and group ids) when running
// as root, runs action and sends back the text it returns. Returns that text, or nothing (with
// a test failure saying why) when the child could not drop its rights, threw or did not end well.
// The action reports through its text only: a test assertion inside it would go unseen.
std::optional<std::string> runUnprivileged(const std::function<std::string()>& action);

}  // namespace lanjing::testing
