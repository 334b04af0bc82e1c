#!/usr/bin/python3
# Checks the duplicate groups a tool reported against the manifest of the benchmark tree: true
# groups found, false positives, groups made only of hard links of one file, symbolic links
# reported as members, and whether every odd file name came back byte for byte. Also verifies a
# tree against its manifest by hashing, independently of how the tree was made.

import argparse
import hashlib
import json
import os
import sys


class Truth:
    """The manifest of one tree: every file of interest by path bytes, and the true groups."""

    def __init__(self, tree_dir):
        tree_dir = os.fsencode(tree_dir)
        with open(os.path.join(tree_dir, b"manifest.json"), encoding="utf-8") as f:
            self.manifest = json.load(f)
        self.root = os.path.abspath(os.path.join(tree_dir, os.fsencode(self.manifest["root"])))
        self.threshold = self.manifest["threshold"]
        self.files = {f["id"]: f for f in self.manifest["files"]}
        self.file_of_path = {}
        for f in self.manifest["files"]:
            for p in f["paths"]:
                self.file_of_path[bytes.fromhex(p["hex"])] = f["id"]
        self.symlinks = [bytes.fromhex(s["hex"]) for s in self.manifest["symlinks"]]
        self.groups = [frozenset(g["files"]) for g in self.manifest["groups"]]
        self.group_of_file = {fid: g for g in self.groups for fid in g}
        self.odd_paths = {bytes.fromhex(p["hex"]) for p in self.manifest["odd_names"]}

    def relative(self, path):
        prefix = self.root + b"/"
        if path.startswith(prefix):
            return path[len(prefix):]
        return None

    def through_link(self, rel):
        return any(rel == s or rel.startswith(s + b"/") for s in self.symlinks)


# Parsers: each returns the reported groups as lists of absolute path bytes.

def parse_ours(data, root):
    """Lines of "<group number>\\t<path as hex>" in group order."""
    groups = {}
    order = []
    for line in data.split(b"\n"):
        if not line.strip():
            continue
        number, hexpath = line.split(b"\t")
        if number not in groups:
            groups[number] = []
            order.append(number)
        groups[number].append(bytes.fromhex(hexpath.decode()))
    return [groups[n] for n in order]


def rejoin(lines, root):
    """Line output cannot escape a newline inside a name: a line that does not start with the
    scanned root continues the path on the line before it."""
    paths = []
    for line in lines:
        if paths and not line.startswith(root + b"/"):
            paths[-1] += b"\n" + line
        else:
            paths.append(line)
    return paths


def parse_fdupes(data, root):
    """One path a line, a blank line after every group."""
    groups = []
    for block in data.split(b"\n\n"):
        lines = [line for line in block.split(b"\n") if line]
        if lines:
            groups.append(rejoin(lines, root))
    return groups


def parse_jdupes(data, root):
    """-0: every path ends in a NUL byte, and an extra NUL ends each group."""
    groups = []
    for block in data.split(b"\0\0"):
        paths = [p for p in block.split(b"\0") if p]
        if paths:
            groups.append(paths)
    return groups


def parse_rdfind(data, root):
    """results.txt: "duptype id depth size device inode priority name"; the duplicates of a first
    occurrence with id N carry -N."""
    records = []
    for line in data.split(b"\n"):
        if line.startswith(b"#") or not line:
            continue
        if line.startswith(b"DUPTYPE_"):
            fields = line.split(b" ", 7)
            records.append([abs(int(fields[1])), fields[7]])
        elif records:
            records[-1][1] += b"\n" + line
    groups = {}
    for gid, path in records:
        groups.setdefault(gid, []).append(path)
    return list(groups.values())


def parse_rmlint(data, root):
    """-o json: a list whose first and last items are header and footer; duplicates of one set
    share size and checksum. Names that are not UTF-8 come through as raw bytes."""
    items = json.loads(data.decode("utf-8", "surrogateescape"))
    groups = {}
    for item in items[1:-1]:
        if item.get("type") != "duplicate_file":
            continue
        key = (item["size"], item["checksum"])
        groups.setdefault(key, []).append(os.fsencode(item["path"]))
    return list(groups.values())


PARSERS = {"ours": parse_ours, "fdupes": parse_fdupes, "jdupes": parse_jdupes,
           "rdfind": parse_rdfind, "rmlint": parse_rmlint}


def evaluate(truth, groups):
    """Compares reported groups with the true ones. A reported group is right when its files
    (hard links of one inode counted once) are exactly one true group."""
    result = {
        "true_groups": len(truth.groups),
        "reported_groups": len(groups),
        "found": 0,
        "false_positive_groups": 0,
        "hardlink_only_groups": 0,
        "link_members": 0,
        "unrecognised_paths": 0,
        "odd_names_total": 0,
        "odd_names_right": 0,
        "problems": [],
    }
    reported_sets = []
    reported_paths = set()
    for group in groups:
        ids = set()
        bad = False
        for path in group:
            rel = truth.relative(path)
            if rel is None:
                result["unrecognised_paths"] += 1
                result["problems"].append(f"not below the root: {show(path)}")
                bad = True
                continue
            reported_paths.add(rel)
            fid = truth.file_of_path.get(rel)
            if fid is not None:
                ids.add(fid)
            elif truth.through_link(rel):
                result["link_members"] += 1
                result["problems"].append(f"symbolic link reported as a member: {show(rel)}")
                bad = True
            elif os.path.lexists(path):
                result["problems"].append(f"reported a file that has no duplicate: {show(rel)}")
                bad = True
                ids.add(("outside", rel))
            else:
                result["unrecognised_paths"] += 1
                result["problems"].append(f"no such file (name garbled?): {show(rel)}")
                bad = True
        real = [i for i in ids if not isinstance(i, tuple)]
        if len(ids) == 1 and len(real) == 1 and len(group) > 1 and not bad:
            result["hardlink_only_groups"] += 1
            result["problems"].append(f"hard links of one file reported as a group: {show_file(truth, real[0])}")
            continue
        contents = {(truth.files[i]["size"], truth.files[i]["content"]) for i in real}
        below = [i for i in real if truth.files[i]["size"] < truth.threshold]
        if len(contents) > 1 or below or len(real) != len(ids):
            result["false_positive_groups"] += 1
            result["problems"].append("files that differ reported as one group: " +
                                      ", ".join(show_file(truth, i) for i in sorted(real)))
            continue
        if not bad:
            reported_sets.append(frozenset(real))
    reported_sets = set(reported_sets)
    for g in truth.groups:
        if g in reported_sets:
            result["found"] += 1
        else:
            result["problems"].append("true group missed or incomplete: " +
                                      ", ".join(show_file(truth, i) for i in sorted(g)))
    # Odd names: every file of a true group that has an odd name must come back with its bytes.
    for g in truth.groups:
        for fid in g:
            paths = [bytes.fromhex(p["hex"]) for p in truth.files[fid]["paths"]]
            if any(p in truth.odd_paths for p in paths):
                result["odd_names_total"] += 1
                if any(p in reported_paths for p in paths):
                    result["odd_names_right"] += 1
    result["wrong"] = bool(result["found"] != result["true_groups"] or result["false_positive_groups"]
                           or result["hardlink_only_groups"] or result["link_members"]
                           or result["unrecognised_paths"])
    return result


def show(path):
    return repr(path)[2:-1]


def show_file(truth, fid):
    f = truth.files[fid]
    return show(bytes.fromhex(f["paths"][0]["hex"]))


def verify_tree(truth):
    """Hashes every regular file of at least threshold - 1 bytes below the root (links not
    followed) and checks that the content groups are the manifest's."""
    seen_inodes = {}
    by_digest = {}
    problems = []
    for dirpath, dirnames, filenames in os.walk(truth.root):
        for name in filenames:
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            if not os.path.stat.S_ISREG(st.st_mode) or st.st_size < truth.threshold - 1:
                continue
            rel = truth.relative(path)
            fid = truth.file_of_path.get(rel)
            if fid is None:
                problems.append(f"file missing from the manifest: {show(rel)}")
                continue
            key = (st.st_dev, st.st_ino)
            if key in seen_inodes:
                if seen_inodes[key] != fid:
                    problems.append(f"hard link across manifest files: {show(rel)}")
                continue
            seen_inodes[key] = fid
            if truth.files[fid]["size"] != st.st_size:
                problems.append(f"size differs from the manifest: {show(rel)}")
            h = hashlib.sha256()
            with open(path, "rb") as f:
                while chunk := f.read(1 << 20):
                    h.update(chunk)
            by_digest.setdefault((st.st_size, h.digest()), set()).add(fid)
    actual = {frozenset(ids) for (size, _), ids in by_digest.items()
              if len(ids) >= 2 and size >= truth.threshold}
    if actual != set(truth.groups):
        problems.append("content groups differ from the manifest")
    if len(seen_inodes) != len(truth.files):
        problems.append(f"{len(truth.files) - len(seen_inodes)} manifest files not found")
    return problems


def main():
    ap = argparse.ArgumentParser(description="Check duplicate groups against a tree's manifest.")
    ap.add_argument("tree", help="tree folder holding manifest.json and root/")
    ap.add_argument("--verify", action="store_true", help="hash the tree and check the manifest")
    ap.add_argument("--tool", choices=sorted(PARSERS), help="format of the output to check")
    ap.add_argument("output", nargs="?", help="the tool's output file")
    args = ap.parse_intermixed_args()
    truth = Truth(args.tree)
    if args.verify:
        problems = verify_tree(truth)
        for p in problems:
            print(p)
        print("manifest verified" if not problems else "manifest does NOT match the tree")
        sys.exit(1 if problems else 0)
    if not args.tool or not args.output:
        ap.error("--tool and an output file are needed")
    with open(args.output, "rb") as f:
        groups = PARSERS[args.tool](f.read(), truth.root)
    result = evaluate(truth, groups)
    json.dump(result, sys.stdout, indent=1, ensure_ascii=False)
    print()
    sys.exit(1 if result["wrong"] else 0)


if __name__ == "__main__":
    main()
