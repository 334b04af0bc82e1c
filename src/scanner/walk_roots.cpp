// Planning of the walks: roots resolved with realpath, directories compared by (device, inode)
// rather than by path text, so that a link, a second mount of the same folder or a different
// spelling of a path changes nothing.
#include "scanner/walk_roots.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/paths.h"

namespace lanjing {

namespace {

struct Place {
    MountIdentity mount;
    InodeId identity;
};

// The identity of a directory; followLinks decides whether a link in the last component leads on.
std::optional<Place> directoryAt(const std::string& path, bool followLinks) {
    struct statx st;
    const int flags = (followLinks ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &st) != 0 ||
        !S_ISDIR(st.stx_mode))
        return std::nullopt;
    Place place;
    place.mount.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    place.mount.hasMountId = (st.stx_mask & STATX_MNT_ID) != 0;
    place.mount.mountId = place.mount.hasMountId ? st.stx_mnt_id : 0;
    place.identity = InodeId{place.mount.device, static_cast<ino_t>(st.stx_ino)};
    return place;
}

std::optional<std::string> resolved(const std::string& path) {
    if (path.empty()) return std::nullopt;
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

// The folders above a resolved path, nearest first, "/" last.
std::vector<std::string> ancestorsOf(const std::string& path) {
    std::vector<std::string> out;
    std::string text = path;
    while (text.size() > 1) {
        const std::size_t slash = text.find_last_of('/');
        if (slash == std::string::npos) break;
        text.resize(slash == 0 ? 1 : slash);
        out.push_back(text);
    }
    return out;
}

// Adds the real directories named .Trash-<uid> at the top of a mount, and <uid> in its .Trash.
void addTrashAtMountTop(const std::string& top, DirectorySet& skipped) {
    const std::string base = ensureTrailingSeparator(top);
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (isTrashFolderName(name)) {
            if (const auto place = directoryAt(base + entry->d_name, false)) skipped.insert(place->identity);
        } else if (name == ".Trash") {
            const std::string shared = base + ".Trash/";
            if (!directoryAt(shared, false)) continue;
            if (DIR* inner = ::opendir(shared.c_str())) {
                while (const dirent* own = ::readdir(inner))
                    if (isUidName(own->d_name))
                        if (const auto place = directoryAt(shared + own->d_name, false)) skipped.insert(place->identity);
                ::closedir(inner);
            }
        }
    }
    ::closedir(dir);
}

struct Candidate {
    WalkRoot root;
    std::vector<InodeId> above;         // every folder above it
    std::vector<InodeId> aboveOnMount;  // the folders above it that a walk from there reaches it through
};

}  // namespace

bool isUidName(std::string_view name) {
    return !name.empty() && name.size() <= 10 && std::all_of(name.begin(), name.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
}

bool isTrashFolderName(std::string_view name) {
    constexpr std::string_view prefix = ".Trash-";
    return name.starts_with(prefix) && isUidName(name.substr(prefix.size()));
}

std::string userTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return ensureTrailingSeparator(dataHome) + "Trash";
    const char* home = std::getenv("HOME");
    std::string homeText = home && home[0] == '/' ? home : "";
    if (homeText.empty())
        if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && user->pw_dir[0] == '/')
            homeText = user->pw_dir;
    if (homeText.empty()) return std::string();
    return ensureTrailingSeparator(homeText) + ".local/share/Trash";
}

WalkPlan planWalk(const std::vector<std::string>& roots, const std::vector<std::string>& excludedFolders) {
    WalkPlan plan;
    // Excluded folders and the user's trash as the user names them: links lead to the folder.
    for (const std::string& folder : excludedFolders)
        if (const auto place = directoryAt(folder, true)) plan.skipped.insert(place->identity);
    if (const auto place = directoryAt(userTrashFolder(), true)) plan.skipped.insert(place->identity);

    std::vector<std::optional<Candidate>> candidates;
    std::vector<std::string> mountTops;
    for (const std::string& text : roots) {
        candidates.emplace_back();
        const std::optional<std::string> real = resolved(text);
        if (!real) continue;
        const std::optional<Place> place = directoryAt(*real, false);
        if (!place) continue;
        Candidate candidate{{ensureTrailingSeparator(*real), place->mount, place->identity}, {}, {}};
        // Up to the top of the root's mount, a walk from a folder above reaches the root.
        std::string top = *real;
        bool onMount = true;
        for (const std::string& ancestor : ancestorsOf(*real)) {
            const std::optional<Place> above = directoryAt(ancestor, false);
            if (!above) continue;
            candidate.above.push_back(above->identity);
            onMount = onMount && above->mount.sameMount(place->mount);
            if (onMount) {
                candidate.aboveOnMount.push_back(above->identity);
                top = ancestor;
            }
        }
        if (std::find(mountTops.begin(), mountTops.end(), top) == mountTops.end()) mountTops.push_back(top);
        candidates.back() = std::move(candidate);
    }
    for (const std::string& top : mountTops) addTrashAtMountTop(top, plan.skipped);

    const auto contains = [](const std::vector<InodeId>& list, const InodeId& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        plan.roots.emplace_back();
        if (!candidates[i]) continue;
        const Candidate& candidate = *candidates[i];
        // Inside a folder no walk enters.
        if (plan.skipped.contains(candidate.root.identity)) continue;
        if (std::any_of(candidate.above.begin(), candidate.above.end(),
                        [&](const InodeId& id) { return plan.skipped.contains(id); }))
            continue;
        // Reached by another root's walk: below another root on the same mount, or the same
        // folder as an earlier root.
        bool reached = false;
        for (std::size_t j = 0; j < candidates.size() && !reached; ++j) {
            if (j == i || !candidates[j]) continue;
            const InodeId& other = candidates[j]->root.identity;
            reached = contains(candidate.aboveOnMount, other) || (j < i && other == candidate.root.identity);
        }
        if (!reached) plan.roots.back() = candidate.root;
    }
    return plan;
}

}  // namespace lanjing
