# Turns one benchmark run (the report dict of bench/run) into the Markdown table and the gnuplot
# bar chart of wall time and peak memory per tool.

import datetime
import os
import platform
import shlex
import statistics
import subprocess

MIB = 1 << 20


def fmt_s(seconds):
    return f"{seconds:.3f}" if seconds < 10 else f"{seconds:.2f}"


def python_rss(report):
    """Peak RSS of our comparison script run alone (MiB); 0 when it was not measured."""
    return report["rss"].get("lanjing python3") or 0.0


def rel(path, root):
    return path.replace(root, "ROOT")


def write(report, results_dir, commands):
    os.makedirs(results_dir, exist_ok=True)
    scale = report["scale"]
    md_path = os.path.join(results_dir, f"{scale}.md")
    png_path = os.path.join(results_dir, f"{scale}.png")
    times = report["times"]
    medians = {name: statistics.median(v) for name, v in times.items() if v}
    peers = [n for n in ("fdupes", "jdupes", "rdfind", "rmlint") if n in medians]
    fastest_peer = min(peers, key=lambda n: medians[n]) if peers else None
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
        f"`bench/make-tree {scale}` when it is missing, runs everything below and rewrites this file and "
        f"`bench/results/{scale}.png`).")
    add("")
    add(f"- Tree: {c['paths']} file names ({c['regular_files']} files) in {c['directories']} directories, "
        f"{c['large_files']} files of at least {report['threshold']} bytes ({c['large_bytes'] / MIB:.0f} MiB) "
        f"making {c['true_groups']} true duplicate groups, {c['symlinks']} symbolic links, "
        f"{c['small_bytes'] / MIB:.0f} MiB in smaller files. Threshold {report['threshold']} bytes for every tool.")
    add(f"- Machine: {os.cpu_count()} cores, Linux {platform.release()}; load average "
        f"{report['load'][0][0]:.2f} before and {report['load'][1][0]:.2f} after the run "
        f"(other work on the machine shows up as noise). {datetime.date.today().isoformat()}.")
    add(f"- Interpreter: {v['python3']} at /usr/bin/python3 runs our comparison script (and this benchmark); "
        f"every tool runs from /usr/bin with PATH=/usr/bin:/bin.")
    add(f"- Timing: {v['hyperfine']}, `-N`, warm cache (every file read once before, one warm-up run of "
        f"every command in every round), {report['rounds']} interleaved rounds of {report['runs']} runs, the "
        f"command order rotated each round; median and range of all {report['rounds'] * report['runs']} runs. "
        f"Peak RSS from `/usr/bin/time -v` on one more run, whose output the checker reads.")
    add("")
    add("| Tool | Wall median (s) | Range (s) | × fastest peer | Peak RSS (MiB) | Groups found / true | "
        "False positives | Hard-link-only groups | Links as members | Odd names right | Result |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    for name, argv, out, parser, _ in commands:
        t = times.get(name, [])
        if not t:
            continue
        ratio = f"{medians[name] / medians[fastest_peer]:.2f}" if fastest_peer else ""
        rss = report["rss"].get(name)
        rss_text = f"{rss:.1f}" if rss is not None else "?"
        if name == "lanjing" and report.get("driver"):
            d = report["driver"]
            rss_text = f"{d['rss_self_kib'] / 1024:.1f}; python3 {python_rss(report):.1f}"
        chk = report["checks"].get(name)
        if chk:
            verdict = "**WRONG**" if chk["wrong"] else "right"
            row = [f"{chk['found']} / {chk['true_groups']}", str(chk["false_positive_groups"]),
                   str(chk["hardlink_only_groups"]), str(chk["link_members"]),
                   f"{chk['odd_names_right']} / {chk['odd_names_total']}"
                   + (f", {chk['unrecognised_paths']} garbled" if chk["unrecognised_paths"] else ""), verdict]
        else:
            row = ["", "", "", "", "", "floor"]
        add(f"| {name} | {fmt_s(medians[name])} | {fmt_s(min(t))}–{fmt_s(max(t))} | {ratio} | {rss_text} | "
            + " | ".join(row) + " |")
    add("")
    add("A result is right when every true group is reported exactly (hard links of one file count as one "
        "file), nothing else is reported, no symbolic link is a member and every name comes back byte for "
        "byte. Our peak RSS is given for the driver (its own, from getrusage) and for python3 running the "
        "comparison script it wrote, run once more alone under GNU time (the chart shows the larger). The cat "
        f"floor reads the {report['cat_bytes'] / MIB:.0f} MiB of every file whose size another "
        "file shares; the find floor walks the tree and prints the files of at least the threshold.")
    add("")

    d = report.get("driver")
    if report.get("stages") and d and "lanjing" in medians and fastest_peer and "find (floor)" in medians:
        walk = report["stages"]["walk"] + report["stages"]["size filter"]
        peak = max(d["rss_self_kib"] / 1024, python_rss(report))
        chk = report["checks"].get("lanjing", {})
        add("## Against the goals")
        add("")
        add("| Goal | Measured | Met |")
        add("|---|---|---|")
        ratio = medians["lanjing"] / medians[fastest_peer]
        add(f"| whole job at most 1.0 × the fastest peer | {medians['lanjing']:.3f} s = {ratio:.2f} × "
            f"{fastest_peer} ({medians[fastest_peer]:.3f} s) | {'yes' if ratio <= 1.0 else 'no'} |")
        wr = walk / medians["find (floor)"]
        add(f"| walk and size filter at most 1.2 × find | {walk * 1000:.0f} ms = {wr:.2f} × find "
            f"({medians['find (floor)'] * 1000:.0f} ms) | {'yes' if wr <= 1.2 else 'no'} |")
        add(f"| every true group, no false positive, no hard-link-only group, every odd name right | "
            f"{'right' if chk and not chk['wrong'] else 'WRONG'} | {'yes' if chk and not chk['wrong'] else 'no'} |")
        add(f"| peak RSS at most 64 MiB | driver {d['rss_self_kib'] / 1024:.1f} MiB, python3 "
            f"{python_rss(report):.1f} MiB | {'yes' if peak <= 64 else 'no'} |")
        add("")
        add("The walk figure is the driver's own timing of its two stages; find's is hyperfine's wall time, "
            "process start included.")
        add("")
    if report.get("stages") and d:
        add("## Our job by stage")
        add("")
        add("Median of every run of `bench_job_driver` (warm-up runs included), which calls the stage functions "
            "the worker calls, in the worker's order.")
        add("")
        add("| Stage | Median (ms) |")
        add("|---|---:|")
        for stage in d["stage_order"]:
            add(f"| {stage} | {report['stages'][stage] * 1000:.1f} |")
            if stage.startswith("comparison"):
                for part in d.get("comparison_parts", {}):
                    add(f"| &nbsp;&nbsp;of which {part} | {report['stages']['  ' + part] * 1000:.1f} |")
        add(f"| whole job | {report['stages']['whole job'] * 1000:.1f} |")
        add("")
        if d.get("comparison_parts"):
            add("The parts of the comparison stage come from file times: the script file is written when the "
                "ordering is done, the interpreter creates the result file before its first comparison and "
                "writes it after its last (file times are coarse, a few ms).")
            add("")
        add(f"- Files listed {d['files_listed']}, kept by the size filter {d['kept']}, candidates after the "
            f"equal-size filter {d['candidates']} ({d['candidate_bytes'] / MIB:.0f} MiB), duplicates reported "
            f"{d['duplicates']} in {d['groups']} groups.")
        add(f"- Bytes read during the comparison stage (ordering reads and the interpreter's reads, from "
            f"/proc/self/io of the driver after the interpreter was reaped): {d['comparison_bytes_read'] / MIB:.1f} MiB.")
        add(f"- Listing memory: {d.get('listing_bytes', 0) / MIB:.1f} MiB held for {d['files_listed']} paths of "
            f"{d.get('path_bytes', 0) / MIB:.1f} MiB.")
        add("")

    add("## Commands")
    add("")
    add("ROOT stands for the tree's root folder. Output formats: fdupes and rdfind write one name per line "
        "(a name holding a newline is joined back where the next line does not start with ROOT), jdupes -0 "
        "NUL-separated names (its JSON output hangs on names that are not UTF-8), rmlint JSON.")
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
    data = png_path + ".dat"
    with open(data, "w") as f:
        for name, *_ in commands:
            if name not in medians:
                continue
            rss = report["rss"].get(name, 0.0)
            if name == "lanjing" and report.get("driver"):
                d = report["driver"]
                rss = max(d["rss_self_kib"] / 1024, python_rss(report))
            colour = 0xC0392B if name == "lanjing" else 0x7F8C8D if "floor" in name else 0x3B73B9
            f.write(f"\"{name}\" {medians[name]:.4f} {rss:.2f} {colour}\n")
    script = f"""
set terminal pngcairo size 1100,480 font "DejaVu Sans,10"
set output "{png_path}"
set multiplot layout 1,2 title "{report['scale']} tree: median wall time and peak memory (warm cache, lower is better)"
set style fill solid 0.85 border -1
set boxwidth 0.7
set grid ytics
set xtics rotate by 25 right nomirror
set key off
set yrange [0:*]
set offsets 0.5, 0.5, graph 0.12, 0
set title "wall time (s)"
plot "{data}" using 0:2:4:xtic(1) with boxes lc rgb variable, '' using 0:2:(sprintf("%.2f",$2)) with labels offset 0,0.8
set title "peak RSS (MiB)"
plot "{data}" using 0:3:4:xtic(1) with boxes lc rgb variable, '' using 0:3:(sprintf("%.1f",$3)) with labels offset 0,0.8
unset multiplot
"""
    subprocess.run(["/usr/bin/gnuplot"], input=script, text=True, check=True)
    os.remove(data)
