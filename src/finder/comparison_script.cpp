// The comparison script: its template, the filling of the template with bytes literals, the
// script and result files in the private temporary directory, and the wait for the answer.
#include "finder/comparison_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace lanjing {

namespace {

constexpr std::string_view kListPlaceholder = "文本数组";
// The result file goes into the script as a bytes literal, so the placeholder is replaced
// together with the double quotes around it.
constexpr std::string_view kResultPlaceholder = "\"结果文件\"";
constexpr std::string_view kCountPlaceholder = "次数";

constexpr std::array<std::string_view, 23> kTemplateLines = {
    "print(\"请勿关闭窗口，耐心等待，执行完毕自会关闭……\")",
    "import filecmp  #载入文件对比模块 #编写完成后改为“文本+数组”",
    "",
    "ls=文本数组",
    "",
    "jg_wjm=open (\"结果文件\",\"a\")     #结果_文件名",
    "",
    "i=0",
    "pd_jg=\"\"",
    "for j in range (0,次数,2):  #11要替换 取数组成元素（）-1",
    "",
    "    i=j+1      # j=0 i=j+1/ 0,1  j=2 i=j+1/2,3 这样",
    "",
    "    wj_a=ls[j]",
    "    wj_b=ls[i]",
    // shallow=False: the files are read and compared byte for byte; the default would call two
    // files equal on matching type, size and modification time alone.
    "    pd= filecmp.cmp(wj_a,wj_b,shallow=False)",
    "",
    "    pd_jg=pd_jg+str(int(pd))  #pd_jg 为判断结果，转文本（到数字（判断））",
    "",
    "    print( str(int( j/次数 *100)) +\"%\" )",
    "",
    "jg_wjm.write(pd_jg) ",
    "jg_wjm.close()",
};

// Bytes of the UTF-8 character that starts at text[pos]: 1 for ASCII, a stray continuation byte
// or a sequence cut short, otherwise the length its lead byte announces.
std::size_t characterLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (pos + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    return length;
}

// The whole file as bytes; "" when it is missing or cannot be read.
std::string readWholeFile(const std::string& path) {
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// Writes a file that did not exist a moment before: the old one (whatever it is, a link
// included) is removed first, and the new one is created only if nobody put another in its
// place meanwhile. On failure why holds the system's reason.
bool writeNewFile(const std::string& path, std::string_view bytes, std::string& why) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        why = std::strerror(errno);
        return false;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        ok = put > 0;
        if (ok) bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    if (!ok) why = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// The result text: the file's bytes up to the first zero byte.
std::string readResultText(const std::string& path) {
    std::string text = readWholeFile(path);
    if (const auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    return text;
}

bool canRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::string_view comparisonTemplate() {
    static const std::string text = [] {
        std::string joined;
        for (std::size_t i = 0; i < kTemplateLines.size(); ++i) {
            if (i > 0) joined += "\r\n";
            joined += kTemplateLines[i];
        }
        return joined;
    }();
    return text;
}

std::string replacePlaceholders(std::string_view text,
                                const std::vector<std::pair<std::string, std::string>>& placeholders) {
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool replaced = false;
        for (const auto& [find, replacement] : placeholders) {
            if (!find.empty() && text.compare(pos, find.size(), find) == 0) {
                result += replacement;
                pos += find.size();
                replaced = true;
                break;
            }
        }
        if (replaced) continue;
        const std::size_t length = characterLength(text, pos);
        result.append(text.substr(pos, length));
        pos += length;
    }
    return result;
}

std::string replaceAll(std::string_view text, std::string_view find, std::string_view replacement) {
    return replacePlaceholders(text, {{std::string(find), std::string(replacement)}});
}

std::string pythonBytesLiteral(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string literal = "b\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E && c != '"' && c != '\\') {
            literal += c;
        } else {
            literal += "\\x";
            literal += kHex[byte >> 4];
            literal += kHex[byte & 0x0F];
        }
    }
    literal += '"';
    return literal;
}

std::string pathListLiteral(const std::vector<std::string>& paths) {
    std::string literal = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) literal += ',';
        literal += pythonBytesLiteral(paths[i]);
    }
    literal += ']';
    return literal;
}

std::string countText(std::size_t pairCount) {
    return std::to_string(2 * static_cast<long long>(pairCount) - 1);
}

std::string fillTemplate(const std::vector<std::string>& pairPaths, const std::string& resultPath) {
    return replacePlaceholders(comparisonTemplate(),
                               {{std::string(kListPlaceholder), pathListLiteral(pairPaths)},
                                {std::string(kResultPlaceholder), pythonBytesLiteral(resultPath)},
                                {std::string(kCountPlaceholder), countText(pairPaths.size() / 2)}});
}

std::string encodeScript(std::string_view text) {
    std::string bytes = "\xEF\xBB\xBF";
    bytes.append(text);
    return bytes;
}

std::vector<std::string> buildPairPaths(const FileEntries& entries) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].size != entries[i + 1].size) continue;
        paths.push_back(entries[i].path);
        paths.push_back(entries[i + 1].path);
    }
    return paths;
}

ScriptRun writeAndLaunchScript(const std::vector<std::string>& pairPaths, const std::string& tempDir,
                               const std::string& python) {
    ScriptRun run;
    // The script runs as the user: it is only ever written into a folder private to the user.
    if (tempDir.empty()) {
        run.failure = "没有可用的私有临时文件夹";
        return run;
    }
    run.scriptPath = tempDir + kScriptFileName;
    run.resultPath = tempDir + kResultFileName;
    std::string why;
    // The result file is made empty here, so the script only appends to a file of ours.
    if (!writeNewFile(run.resultPath, std::string_view(), why)) {
        run.failure = "无法创建结果文件 " + run.resultPath + "（" + why + "）";
        return run;
    }
    if (!writeNewFile(run.scriptPath, encodeScript(fillTemplate(pairPaths, run.resultPath)), why)) {
        run.failure = "无法写入比较脚本 " + run.scriptPath + "（" + why + "）";
        return run;
    }
    // The script prints Chinese text; with UTF-8 output it cannot fail on a legacy locale.
    if (!run.interpreter.start(python, {python, run.scriptPath}, {"PYTHONIOENCODING=utf-8"}))
        run.failure = "无法启动 " + python + "，请确认已安装 Python 3";
    return run;
}

WaitOutcome waitForResults(ScriptRun& run, std::size_t pairCount, std::stop_token stop,
                           std::chrono::milliseconds pollInterval) {
    WaitOutcome outcome;
    outcome.pairResults.assign(pairCount, 0);
    for (;;) {
        // Whether it had ended is taken before the read, so a result written just before the
        // end is always seen.
        const bool ended = !run.interpreter.started() || run.interpreter.exited();
        const std::string text = run.resultPath.empty() ? std::string() : readResultText(run.resultPath);
        if (text.size() == pairCount) {
            for (std::size_t i = 0; i < pairCount; ++i) {
                const char c = text[i];
                outcome.pairResults[i] = (c >= '0' && c <= '9') ? c - '0' : 0;
            }
            outcome.status = WaitOutcome::kComplete;
            return outcome;
        }
        if (stop.stop_requested()) {
            run.interpreter.kill();
            outcome.status = WaitOutcome::kStopped;
            return outcome;
        }
        if (ended) {
            outcome.status = WaitOutcome::kFailed;
            if (!run.failure.empty()) {
                outcome.failure = run.failure;
            } else if (run.interpreter.termSignal() != 0) {
                outcome.failure = "Python 被信号 " + std::to_string(run.interpreter.termSignal()) + " 终止";
            } else {
                outcome.failure = "Python 未写完结果就结束了（退出码 " + std::to_string(run.interpreter.exitCode()) + "）";
            }
            return outcome;
        }
        run.interpreter.waitForExit(pollInterval, stop);
    }
}

std::vector<int> compareEqualSizePairs(const FileEntries& entries, JobContext& ctx) {
    const std::vector<std::string> pairPaths = buildPairPaths(entries);
    return judgePairs(pairPaths, ctx).value_or(std::vector<int>(pairPaths.size() / 2, 0));
}

std::optional<std::vector<int>> judgePairs(const std::vector<std::string>& pairPaths, JobContext& ctx) {
    const std::size_t pairCount = pairPaths.size() / 2;
    ScriptRun run = writeAndLaunchScript(pairPaths, ctx.tempDir, ctx.python);
    WaitOutcome outcome = waitForResults(run, pairCount, ctx.stop);
    if (outcome.status == WaitOutcome::kComplete) return std::move(outcome.pairResults);
    if (outcome.status == WaitOutcome::kFailed && !ctx.stopRequested()) {
        std::string reason = outcome.failure;
        // The usual cause of an early end is a compared file that has gone or cannot be read.
        if (run.failure.empty()) {
            for (const std::string& path : pairPaths) {
                if (!canRead(path)) {
                    reason = "无法读取文件 " + path;
                    break;
                }
            }
        }
        ctx.window.messageBox("用 Python 比较文件内容失败：" + reason + "。这些文件一律按不重复处理。", kBoxOk);
    }
    return std::nullopt;
}

}  // namespace lanjing
