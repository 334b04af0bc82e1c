# Turns one benchmark run (the report dict of bench/run) into the Markdown table and the gnuplot
# bar chart of wall time and peak memory per tool.

import datetime
import os
import platform
import shlex
import statistics
import subprocess

MIB = 1 << 20
DROP = "sync; echo 3 > /proc/sys/vm/drop_caches"


def fmt_s(seconds):
    return f"{seconds:.3f}" if seconds < 10 else f"{seconds:.2f}"


def python_rss(report):
    """Peak RSS of our comparison script run alone (MiB); 0 when it was not measured."""
    return report["rss"].get("lanjing python3") or 0.0


def rel(path, root):
    return path.replace(root, "ROOT")


FIRST = "lanjing"
REPEAT = "lanjing (repeat search)"
FIND = "find (floor)"
PEERS = ("fdupes", "jdupes", "rdfind", "rmlint")


def medians_of(times):
    return {name: statistics.median(v) for name, v in times.items() if v}


def fastest_peer(medians):
    peers = [n for n in PEERS if n in medians]
    return min(peers, key=lambda n: medians[n]) if peers else None


def driver_rss(report, name):
    """The driver's own peak RSS (MiB) for our first or repeat search, or None."""
    d = report.get("driver" if name == FIRST else "repeat_driver")
    return d["rss_self_kib"] / 1024 if d else None


def rss_text(report, name):
    own = driver_rss(report, name) if name in (FIRST, REPEAT) else None
    if own is not None:
        return f"{own:.1f}; python3 {python_rss(report):.1f}" if name == FIRST else f"{own:.1f}"
    rss = report["rss"].get(name)
    return f"{rss:.1f}" if rss is not None else "?"


def goal_rows(report, modes):
    """The "Against the goals" rows: goal, measured, met."""
    rows = []
    for mode in modes:
        m = medians_of(report["times"][mode])
        peer = fastest_peer(m)
        if FIRST in m and peer:
            ratio = m[FIRST] / m[peer]
            rows.append((f"whole job at most 0.8 × the fastest peer, {mode} cache",
                         f"{m[FIRST]:.3f} s = {ratio:.2f} × {peer} ({m[peer]:.3f} s)", ratio <= 0.8))
    for mode in modes:
        m = medians_of(report["times"][mode])
        if REPEAT in m and FIND in m:
            ratio = m[REPEAT] / m[FIND]
            rows.append((f"repeat search at most 1.1 × find, {mode} cache",
                         f"{m[REPEAT]:.3f} s = {ratio:.2f} × find ({m[FIND]:.3f} s)", ratio <= 1.1))
    files = report["counts"]["paths"]
    for name in (FIRST, REPEAT):
        own = driver_rss(report, name)
        if own is not None:
            rows.append((f"peak RSS at most 32 MiB at 1,000,000 files ({'first' if name == FIRST else 'repeat'} "
                         f"search; python3 apart)", f"{own:.1f} MiB at {files:,} files", own <= 32))
    for name in (FIRST, REPEAT):
        chk = report["checks"].get(name)
        if chk:
            rows.append((f"every group right ({name})", "right" if not chk["wrong"] else "WRONG", not chk["wrong"]))
    d = report.get("repeat_driver")
    if d:
        read = d["comparison_bytes_read"]
        cache = d.get("cache_bytes_before", 0)
        rows.append(("a repeat search of an unchanged tree reads no file content",
                     f"{read / 1024:.0f} KiB read in the comparison stage, all of it the cache file "
                     f"({cache / 1024:.0f} KiB); {d['candidates']} candidates of {d['candidate_bytes'] / MIB:.0f} MiB"
                     if read <= cache else f"{read / MIB:.1f} MiB read in the comparison stage", read <= cache))
    return rows


def stage_table(add, report):
    first, repeat = report.get("driver"), report.get("repeat_driver")
    if not first:
        return
    add("## Our job by stage")
    add("")
    add("Median of the runs of `bench_job_driver` (warm-up runs and both cache modes included), which calls "
        "the stage functions the worker calls, in the worker's order: first searches (no verdict cache) and "
        "repeat searches (the cache of the runs before).")
    add("")
    add("| Stage | First search (ms) | Repeat search (ms) |")
    add("|---|---:|---:|")
    rs = report.get("repeat_stages") or {}
    for stage in first["stage_order"]:
        other = f"{rs[stage] * 1000:.1f}" if stage in rs else ""
        add(f"| {stage} | {report['stages'][stage] * 1000:.1f} | {other} |")
        if stage.startswith("comparison"):
            for part in first.get("comparison_parts", {}):
                add(f"| &nbsp;&nbsp;of which {part} | {report['stages']['  ' + part] * 1000:.1f} | |")
    other = f"{rs['whole job'] * 1000:.1f}" if "whole job" in rs else ""
    add(f"| whole job | {report['stages']['whole job'] * 1000:.1f} | {other} |")
    add("")
    if first.get("comparison_parts"):
        add("The parts of the comparison stage come from file times: the script file is written when the "
            "ordering is done, the interpreter creates the result file before its first comparison and "
            "writes it after its last (file times are coarse, a few ms).")
        add("")
    add(f"- Files listed {first['files_listed']}, kept by the size filter {first['kept']}, candidates after the "
        f"equal-size filter {first['candidates']} ({first['candidate_bytes'] / MIB:.0f} MiB), duplicates reported "
        f"{first['duplicates']} in {first['groups']} groups.")
    add(f"- Bytes read during the comparison stage (from /proc/self/io of the driver, the interpreter's reads "
        f"included after it was reaped): first search {first['comparison_bytes_read'] / MIB:.1f} MiB"
        + (f"; repeat search {repeat['comparison_bytes_read'] / 1024:.0f} KiB, with a cache file of "
           f"{repeat.get('cache_bytes_before', 0) / 1024:.0f} KiB" if repeat else "") + ".")
    if "listing_bytes" in first:
        add(f"- Listing memory: {first['listing_bytes'] / MIB:.1f} MiB held for {first['files_listed']} paths of "
            f"{first.get('path_bytes', 0) / MIB:.1f} MiB.")
    add("")


def write(report, results_dir, commands):
    os.makedirs(results_dir, exist_ok=True)
    scale = report["scale"]
    md_path = os.path.join(results_dir, f"{scale}.md")
    png_path = os.path.join(results_dir, f"{scale}.png")
    modes = [m for m in ("warm", "cold") if report["times"].get(m)]
    medians = {mode: medians_of(report["times"][mode]) for mode in modes}
    fastest = {mode: fastest_peer(medians[mode]) for mode in modes}
    c = report["counts"]
    v = report["versions"]
    root = None
    for name, argv, *_ in commands:
        if name.startswith("find"):
            root = argv[1]

    lines = []
    add = lines.append
    add(f"# Benchmark: {scale} tree")
    add("")
    add(f"Reproduce from the repository root: `bench/run {scale}` (builds Release, makes the tree with "
        f"`bench/make-tree {scale}` when it is missing, or takes it from `--trees DIR`, runs everything below "
        f"and rewrites this file and `bench/results/{scale}.png`). Run as root it adds the cold-cache rounds.")
    add("")
    add(f"- Tree: {c['paths']} file names ({c['regular_files']} files) in {c['directories']} directories, "
        f"{c['large_files']} files of at least {report['threshold']} bytes ({c['large_bytes'] / MIB:.0f} MiB) "
        f"making {c['true_groups']} true duplicate groups, {c['symlinks']} symbolic links, "
        f"{c['small_bytes'] / MIB:.0f} MiB in smaller files. Threshold {report['threshold']} bytes for every tool.")
    uptime = report.get("uptime") or ["", ""]
    add(f"- Machine: {os.cpu_count()} cores, Linux {platform.release()}; load average "
        f"{report['load'][0][0]:.2f} before and {report['load'][1][0]:.2f} after the run "
        f"(other work on the machine shows up as noise; `uptime` before: \"{uptime[0]}\", after: "
        f"\"{uptime[1]}\"). {datetime.date.today().isoformat()}.")
    add(f"- Interpreter: {v['python3']} at /usr/bin/python3 runs our comparison script (and this benchmark); "
        f"every tool runs from /usr/bin with PATH=/usr/bin:/bin.")
    timing = (f"- Timing: {v['hyperfine']}, `-N`. Warm cache: every file read once before, one warm-up run of "
              f"every command in every round, {report['rounds']} interleaved rounds of {report['runs']} runs, "
              f"the command order rotated each round.")
    if "cold" in modes:
        warmups = "no warm-up run" if report.get("cold_warmup") == 0 else "warm-up runs included"
        timing += (f" Cold cache: `{DROP}` before every run ({warmups}), {report['cold_rounds']} "
                   f"interleaved rounds of 1 run.")
    add(timing + " Median and range of all timed runs. Peak RSS from `/usr/bin/time -v` on one more run, "
        "whose output the checker reads.")
    add("- Our first search starts every run without a verdict cache; our repeat search is the same job "
        "again on the unchanged tree with the cache the runs before it left.")
    add("")
    head = "| Tool |"
    rule = "|---|"
    for mode in modes:
        head += f" {mode.capitalize()} median (s) | {mode.capitalize()} range (s) | × fastest peer |"
        rule += "---:|---:|---:|"
    add(head + " Peak RSS (MiB) | Groups found / true | False positives | Hard-link-only groups | "
        "Links as members | Odd names right | Result |")
    add(rule + "---:|---:|---:|---:|---:|---:|---|")
    for name, argv, out, parser, _ in commands:
        if not any(report["times"][mode].get(name) for mode in modes):
            continue
        row = f"| {name} |"
        for mode in modes:
            t = report["times"][mode].get(name, [])
            if not t:
                row += " | | |"
                continue
            peer = fastest[mode]
            ratio = f"{medians[mode][name] / medians[mode][peer]:.2f}" if peer else ""
            row += f" {fmt_s(medians[mode][name])} | {fmt_s(min(t))}–{fmt_s(max(t))} | {ratio} |"
        chk = report["checks"].get(name)
        if chk:
            verdict = "**WRONG**" if chk["wrong"] else "right"
            rest = [f"{chk['found']} / {chk['true_groups']}", str(chk["false_positive_groups"]),
                    str(chk["hardlink_only_groups"]), str(chk["link_members"]),
                    f"{chk['odd_names_right']} / {chk['odd_names_total']}"
                    + (f", {chk['unrecognised_paths']} garbled" if chk["unrecognised_paths"] else ""), verdict]
        else:
            rest = ["", "", "", "", "", "floor"]
        add(row + f" {rss_text(report, name)} | " + " | ".join(rest) + " |")
    add("")
    add("A result is right when every true group is reported exactly (hard links of one file count as one "
        "file), nothing else is reported, no symbolic link is a member and every name comes back byte for "
        "byte. Our peak RSS is given for the driver (its own, from getrusage) and for python3 running the "
        "comparison script it wrote, run once more alone under GNU time (the chart shows the larger). The cat "
        f"floor reads the {report['cat_bytes'] / MIB:.0f} MiB of every file whose size another "
        "file shares; the find floor walks the tree and prints the files of at least the threshold.")
    add("")

    rows = goal_rows(report, modes)
    if rows:
        add("## Against the goals")
        add("")
        add("| Goal | Measured | Met |")
        add("|---|---|---|")
        for goal, measured, met in rows:
            add(f"| {goal} | {measured} | {'yes' if met else '**no**'} |")
        add("")
    stage_table(add, report)

    add("## Commands")
    add("")
    add("ROOT stands for the tree's root folder. Output formats: fdupes and rdfind write one name per line "
        "(a name holding a newline is joined back where the next line does not start with ROOT), jdupes -0 "
        "NUL-separated names (its JSON output hangs on names that are not UTF-8), rmlint JSON. Our two rows "
        "run the same command in two work folders; before every run of the first search its cache file is "
        "removed.")
    add("")
    for name, argv, *_ in commands:
        repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__))) + "/"
        shown = " ".join(shlex.quote(rel(a, root).replace(repo, "")) for a in argv)
        add(f"- {name}: `{shown}`")
    add("")
    add("Versions: " + "; ".join(f"{k} {v[k]}" if k not in v[k] else v[k]
                                 for k in ("fdupes", "jdupes", "rdfind", "rmlint", "find")) + ".")
    add("")

    problems = {n: chk["problems"] for n, chk in report["checks"].items() if chk["problems"]}
    if problems:
        add("## What the checker found wrong")
        add("")
        for name, items in problems.items():
            add(f"- {name}:")
            for p in items[:20]:
                add(f"  - {p}")
            if len(items) > 20:
                add(f"  - … and {len(items) - 20} more")
        add("")

    with open(md_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    chart(medians, report, commands, png_path)
    return md_path, png_path


def chart(medians, report, commands, png_path):
    """Wall time per tool, warm and cold side by side, and peak memory."""
    data = png_path + ".dat"
    modes = list(medians)
    with open(data, "w") as f:
        for name, *_ in commands:
            if not any(name in medians[mode] for mode in modes):
                continue
            rss = report["rss"].get(name) or 0.0
            if name in (FIRST, REPEAT) and driver_rss(report, name) is not None:
                rss = driver_rss(report, name)
                if name == FIRST:
                    rss = max(rss, python_rss(report))
            walls = " ".join(f"{medians[mode].get(name, 0):.4f}" for mode in modes)
            f.write(f"\"{name}\" {rss:.2f} {walls}\n")
    colours = {"warm": "#C0392B", "cold": "#3B73B9"}
    bars = ", ".join(
        (f'"{data}" using {3 + i}:xtic(1) title "{mode} cache" lc rgb "{colours[mode]}"')
        for i, mode in enumerate(modes))
    script = f"""
set terminal pngcairo size 1200,500 font "DejaVu Sans,10"
set output "{png_path}"
set multiplot layout 1,2 title "{report['scale']} tree: median wall time and peak memory (lower is better)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set grid ytics
set xtics rotate by 25 right nomirror
set yrange [0:*]
set key top left
set title "wall time (s)"
plot {bars}
set key off
set style histogram clustered gap 1
set title "peak RSS (MiB)"
plot "{data}" using 2:xtic(1) lc rgb "#7F8C8D", '' using 0:2:(sprintf("%.1f",$2)) with labels offset 0,0.8
unset multiplot
"""
    subprocess.run(["/usr/bin/gnuplot"], input=script, text=True, check=True)
    os.remove(data)
