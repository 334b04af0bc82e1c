// The comparison script: template text, escaping, filling, the files it leaves, the wait for its
// answer, and real python3 runs on real files, including the ways a run can fail.
#include "finder/comparison_script.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "finder/finder_fixture.h"
#include "platform/paths.h"

namespace lanjing {
namespace {

using testing::FinderFixture;
using testing::readFile;

// The template exactly as the program defines it (with the full-content comparison on line 16).
const std::vector<std::string> kExpectedTemplate = {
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
    "    pd= filecmp.cmp(wj_a,wj_b,shallow=False)",
    "",
    "    pd_jg=pd_jg+str(int(pd))  #pd_jg 为判断结果，转文本（到数字（判断））",
    "",
    "    print( str(int( j/次数 *100)) +\"%\" )",
    "",
    "jg_wjm.write(pd_jg) ",
    "jg_wjm.close()",
};

std::vector<std::string> splitCrLf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2)
        lines.emplace_back(text.substr(start, end - start));
    lines.emplace_back(text.substr(start));
    return lines;
}

std::string toGbk(std::string_view utf8) {
    iconv_t converter = ::iconv_open("GBK", "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    std::string in(utf8), out(utf8.size() * 2, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    EXPECT_NE(::iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<std::size_t>(-1));
    ::iconv_close(converter);
    out.resize(out.size() - outLeft);
    return out;
}

void makeExecutable(const std::string& path) { ::chmod(path.c_str(), 0755); }

// Equal-size entries in list order.
FileEntries entriesOf(const std::vector<std::string>& paths, std::int64_t size) {
    FileEntries entries;
    for (const std::string& path : paths) entries.push_back(FileEntry{path, size, 1, ""});
    return entries;
}

TEST(ComparisonTemplate, MatchesTheDefinedLinesJoinedByCrLf) {
    const std::string_view text = comparisonTemplate();
    EXPECT_EQ(splitCrLf(text), kExpectedTemplate);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 22);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 22);
    // 538 bytes in GBK as first defined, plus ",shallow=False" (14 bytes).
    EXPECT_EQ(toGbk(text).size(), 552u);
}

TEST(ReplaceAll, ScansWholeCharactersAndNeverRescansOutput) {
    struct Case {
        std::string text, find, replacement, expected;
    };
    const std::vector<Case> cases = {
        {"", "a", "b", ""},
        {"abc", "", "x", "abc"},
        {"aXbXc", "X", "--", "a--b--c"},
        {"aaa", "aa", "b", "ba"},
        {"ab", "a", "aa", "aab"},
        {"次数/次数", "次数", "5", "5/5"},
        {"Abc", "a", "x", "Abc"},
        // "\xA1\xE6" straddles the two characters of 次数: no character starts there.
        {"次数", "\xA1\xE6", "!", "次数"},
        // A broken sequence is stepped over byte by byte, so the ASCII after it still matches.
        {"\xE6X", "X", "y", "\xE6y"},
    };
    for (const Case& c : cases) EXPECT_EQ(replaceAll(c.text, c.find, c.replacement), c.expected) << c.text;
}

TEST(PythonBytesLiteral, EscapesEverythingButPlainPrintableAscii) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", R"(b"")"},
        {"/home/a b/x.bin", R"(b"/home/a b/x.bin")"},
        {"a\"b", R"(b"a\x22b")"},
        {"a\\b", R"(b"a\x5cb")"},
        {"a\nb\r\t", R"(b"a\x0ab\x0d\x09")"},
        {"\x7F\x80\xFF", R"(b"\x7f\x80\xff")"},
        {"文", R"(b"\xe6\x96\x87")"},
        {"~'{}", R"(b"~'{}")"},
    };
    for (const auto& [bytes, literal] : cases) EXPECT_EQ(pythonBytesLiteral(bytes), literal);
    EXPECT_EQ(pathListLiteral({}), "[]");
    EXPECT_EQ(pathListLiteral({"/a", "/b\""}), R"([b"/a",b"/b\x22"])");
}

TEST(ComparisonPairs, PairsFollowAdjacentEqualSizesAndCountText) {
    FileEntries entries = {{"E1", 20, 1, ""}, {"E2", 20, 1, ""}, {"E3", 10, 1, ""}, {"E4", 10, 1, ""},
                           {"E5", 10, 1, ""}};
    EXPECT_EQ(buildPairPaths(entries), (std::vector<std::string>{"E1", "E2", "E3", "E4", "E4", "E5"}));
    EXPECT_EQ(buildPairPaths(entriesOf({"A", "B", "C"}, 7)), (std::vector<std::string>{"A", "B", "B", "C"}));
    // Sizes 4 GiB apart are not equal.
    FileEntries wide = {{"X", 5, 1, ""}, {"Y", 5 + (std::int64_t{1} << 32), 1, ""}};
    EXPECT_TRUE(buildPairPaths(wide).empty());
    EXPECT_EQ(countText(0), "-1");
    EXPECT_EQ(countText(2), "3");
    EXPECT_EQ(countText(3), "5");
}

TEST(ComparisonTemplate, FillingTouchesOnlyThePlaceholdersOfTheTemplate) {
    // Paths holding the words of the placeholders reach the script unchanged (as escaped bytes).
    const std::string filled = fillTemplate({"/x/次数", "/y/结果文件"}, "/t/2014.txt");
    std::vector<std::string> expected = kExpectedTemplate;
    expected[3] = R"(ls=[b"/x/\xe6\xac\xa1\xe6\x95\xb0",b"/y/\xe7\xbb\x93\xe6\x9e\x9c\xe6\x96\x87\xe4\xbb\xb6"])";
    expected[5] = R"(jg_wjm=open (b"/t/2014.txt","a")     #结果_文件名)";
    expected[9] = "for j in range (0,1,2):  #11要替换 取数组成元素（）-1";
    expected[19] = "    print( str(int( j/1 *100)) +\"%\" )";
    EXPECT_EQ(splitCrLf(filled), expected);
}

TEST(WriteAndLaunchScript, WritesTheScriptFileAndReplacesTheOldResultByAnEmptyOne) {
    FinderFixture f;
    f.tree.writeFile("private/2014.txt", "11");
    // "true" ignores the script, so the files are exactly as the launch left them.
    ScriptRun run = writeAndLaunchScript({"/a/x.bin", "/b/x.bin"}, f.tempDir, "true");
    EXPECT_TRUE(run.failure.empty());
    EXPECT_EQ(run.scriptPath, f.tempDir + "2014.py");
    EXPECT_EQ(run.resultPath, f.tempDir + "2014.txt");
    EXPECT_TRUE(pathExists(run.resultPath));
    EXPECT_EQ(readFile(run.resultPath), "");

    const std::string bytes = readFile(run.scriptPath);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(bytes.ends_with("jg_wjm.close()"));
    std::vector<std::string> expected = kExpectedTemplate;
    expected[3] = R"(ls=[b"/a/x.bin",b"/b/x.bin"])";
    expected[5] = "jg_wjm=open (" + pythonBytesLiteral(f.tempDir + "2014.txt") + ",\"a\")     #结果_文件名";
    expected[9] = "for j in range (0,1,2):  #11要替换 取数组成元素（）-1";
    expected[19] = "    print( str(int( j/1 *100)) +\"%\" )";
    EXPECT_EQ(splitCrLf(std::string_view(bytes).substr(3)), expected);
}

TEST(WriteAndLaunchScript, LinksPlantedWhereTheFilesGoAreReplacedAndTheirTargetsLeftAlone) {
    FinderFixture f;
    const std::string victimScript = f.tree.writeFile("victim/script", "victim");
    const std::string victimResult = f.tree.writeFile("victim/result", "victim");
    ASSERT_EQ(::symlink(victimScript.c_str(), (f.tempDir + "2014.py").c_str()), 0);
    ASSERT_EQ(::symlink(victimResult.c_str(), (f.tempDir + "2014.txt").c_str()), 0);
    ScriptRun run = writeAndLaunchScript({"/a/x.bin", "/b/x.bin"}, f.tempDir, "true");
    EXPECT_TRUE(run.failure.empty()) << run.failure;
    EXPECT_EQ(readFile(victimScript), "victim");
    EXPECT_EQ(readFile(victimResult), "victim");
    for (const std::string& path : {run.scriptPath, run.resultPath}) {
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
}

TEST(WriteAndLaunchScript, AnOldFileThatCannotBeRemovedStartsNothingAndSaysWhy) {
    FinderFixture f;
    f.tree.writeFile("private/2014.txt/inside", "x");  // a folder that unlink cannot remove
    ScriptRun run = writeAndLaunchScript({"/a", "/b"}, f.tempDir, "python3");
    EXPECT_FALSE(run.interpreter.started());
    EXPECT_NE(run.failure.find("2014.txt"), std::string::npos);
    EXPECT_NE(run.failure.find(std::strerror(EISDIR)), std::string::npos) << run.failure;
    EXPECT_FALSE(pathExists(run.scriptPath));
}

TEST(WriteAndLaunchScript, NoPairsRunToAnEmptyResultFile) {
    FinderFixture f;
    ScriptRun run = writeAndLaunchScript({}, f.tempDir, "python3");
    ASSERT_TRUE(run.failure.empty());
    EXPECT_NE(readFile(run.scriptPath).find("ls=[]\r\n"), std::string::npos);
    EXPECT_NE(readFile(run.scriptPath).find("range (0,-1,2)"), std::string::npos);
    ASSERT_TRUE(run.interpreter.waitForExit(std::chrono::seconds(60), {}));
    EXPECT_EQ(run.interpreter.exitCode(), 0);
    EXPECT_TRUE(pathExists(run.resultPath));
    EXPECT_EQ(readFile(run.resultPath), "");
}

TEST(WriteAndLaunchScript, AnUnwritableScriptStartsNothing) {
    FinderFixture f;
    f.tree.makeDir("private/2014.py");  // a folder where the script should go
    ScriptRun run = writeAndLaunchScript({"/a", "/b"}, f.tempDir, "python3");
    EXPECT_FALSE(run.interpreter.started());
    EXPECT_NE(run.failure.find("2014.py"), std::string::npos);
    const WaitOutcome outcome = waitForResults(run, 1, {});
    EXPECT_EQ(outcome.status, WaitOutcome::kFailed);
    EXPECT_EQ(outcome.pairResults, std::vector<int>{0});
}

// The wait, with a shell standing in for the interpreter: it may rewrite the result file
// before it ends.
TEST(WaitForResults, EndsOnTheRightLengthOrWhenTheInterpreterEnds) {
    struct Case {
        std::string before;      // result file content when the wait starts ("-" for none)
        std::string written;     // what the stand-in writes before it ends ("-" for nothing)
        std::size_t pairCount;
        WaitOutcome::Status status;
        std::vector<int> results;
    };
    const std::vector<Case> cases = {
        {"1", "10", 2, WaitOutcome::kComplete, {1, 0}},      // "1" alone does not end the wait
        {"-", "101", 2, WaitOutcome::kFailed, {0, 0}},       // too long, and then it ended
        {"-", "-", 1, WaitOutcome::kFailed, {0}},            // ended without a result file
        {"-", std::string("1\0" "11", 4), 1, WaitOutcome::kComplete, {1}},  // up to the first zero byte
        {"-", "1x7", 3, WaitOutcome::kComplete, {1, 0, 7}},  // other digits keep their value
        {"-", "-", 0, WaitOutcome::kComplete, {}},           // no pairs: the first read ends it
    };
    for (const Case& c : cases) {
        FinderFixture f;
        ScriptRun run;
        run.resultPath = f.tempDir + "2014.txt";
        if (c.before != "-") f.tree.writeFile("private/2014.txt", c.before);
        const std::string script = c.written == "-" ? "sleep 0.2" : "sleep 0.2; cat \"$1\" > \"$2\"";
        const std::string source = f.tree.writeFile("written", c.written);
        ASSERT_TRUE(run.interpreter.start("sh", {"sh", "-c", script, "sh", source, run.resultPath}));
        const WaitOutcome outcome = waitForResults(run, c.pairCount, {});
        EXPECT_EQ(outcome.status, c.status) << c.written;
        EXPECT_EQ(outcome.pairResults, c.results) << c.written;
    }
}

TEST(CompareEqualSizePairs, ComparesRealFilesByContent) {
    FinderFixture f;
    const std::string a = f.tree.writeFile("data/a", "same content");
    const std::string b = f.tree.writeFile("data/b", "same content");
    const std::string c = f.tree.writeFile("data/c", "other conten");
    const std::string d = f.tree.writeFile("data/d", "other conten");
    EXPECT_EQ(compareEqualSizePairs(entriesOf({a, b, c, d}, 12), f.ctx), (std::vector<int>{1, 0, 1}));
    EXPECT_TRUE(f.window.messageBoxes().empty());
    EXPECT_EQ(readFile(f.tempDir + "2014.txt"), "101");
}

TEST(CompareEqualSizePairs, EqualSizeAndTimeButDifferentLastByteIsNoDuplicate) {
    FinderFixture f;
    std::string content(100000, 'z');
    const std::string a = f.tree.writeFile("data/a", content);
    content.back() = 'y';
    const std::string b = f.tree.writeFile("data/b", content);
    const timespec times[2] = {{1400000000, 0}, {1400000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
    EXPECT_EQ(compareEqualSizePairs(entriesOf({a, b}, 100000), f.ctx), std::vector<int>{0});
}

TEST(CompareEqualSizePairs, NoFileNameCanChangeWhatTheScriptDoes) {
    FinderFixture f;
    // Pasted between plain quotes, this name would close the string and open a marker file.
    const std::string evilName = "evil\",open(__file__+\"-marker\",\"w\"),\"";
    const std::string marker = f.tempDir + "2014.py-marker";
    const std::string evil = f.tree.writeFile("data/" + evilName, "content A");
    const std::string copy = f.tree.writeFile("data/copy", "content A");
    const std::string odd = f.tree.writeFile("data/line\nbreak\\ \xff\xfe name", "content B");
    const std::string oddCopy = f.tree.writeFile("data/\xb4\xce\xca\xfd gbk", "content B");

    // The name really is an attack: the same template filled by plain pasting runs it.
    std::string naive = replaceAll(comparisonTemplate(), "文本数组", "[\"" + evil + "\",\"" + copy + "\"]");
    naive = replaceAll(naive, "结果文件", f.tempDir + "naive.txt");
    naive = replaceAll(naive, "次数", "1");
    const std::string naiveScript = f.tree.writeFile("private/2014.py", encodeScript(naive));
    ChildProcess python;
    ASSERT_TRUE(python.start("python3", {"python3", naiveScript}));
    ASSERT_TRUE(python.waitForExit(std::chrono::seconds(60), {}));
    ASSERT_TRUE(pathExists(marker));
    ::unlink(marker.c_str());

    const std::vector<int> results = compareEqualSizePairs(entriesOf({evil, copy, odd, oddCopy}, 9), f.ctx);
    EXPECT_EQ(results, (std::vector<int>{1, 0, 1}));
    EXPECT_FALSE(pathExists(marker));
    EXPECT_TRUE(f.window.messageBoxes().empty());
}

// Names whose backslashes python3 would read as escapes if they reached the script unescaped.
// Each odd file sits between a twin of its own content and a twin of the decoy: the file the
// name would wrongly mean, whose content differs. The wrong reading swaps both answers.
TEST(CompareEqualSizePairs, BackslashesInNamesReachPythonAsTheyAre) {
    struct Case {
        std::string name;   // the odd file's name
        std::string decoy;  // what python would read the name as without the escape ("" for none)
    };
    const std::vector<Case> cases = {
        {"a\\n", "a\n"},         // a backslash and an "n": not a line break
        {"\\x41", "A"},          // a backslash, "x", "4", "1": not an "A"
        {"trailing\\", ""},      // would escape the closing quote of its literal
        // With quotes escaped but backslashes not, this closes its literal and makes a marker folder.
        {"x\\\",__import__('os').mkdir(__file__+'-marker')]#", ""},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        FinderFixture f;
        const std::string folder = "case" + std::to_string(i) + "/";
        const std::string odd = f.tree.writeFile(folder + c.name, "odd content");
        const std::string twin = f.tree.writeFile(folder + "twin", "odd content");
        const std::string decoyTwin = f.tree.writeFile(folder + "decoy twin", "decoy!!!!!!");
        if (!c.decoy.empty()) f.tree.writeFile(folder + c.decoy, "decoy!!!!!!");

        EXPECT_EQ(compareEqualSizePairs(entriesOf({twin, odd, decoyTwin}, 11), f.ctx), (std::vector<int>{1, 0}));
        EXPECT_TRUE(f.window.messageBoxes().empty());
        EXPECT_EQ(readFile(f.tempDir + "2014.txt"), "10");
        EXPECT_FALSE(pathExists(f.tempDir + "2014.py-marker"));
    }
}

TEST(CompareEqualSizePairs, AMissingInterpreterFailsWithOneMessage) {
    FinderFixture f;
    const std::string a = f.tree.writeFile("data/a", "x");
    const std::string b = f.tree.writeFile("data/b", "x");
    // By name, and with python3 not on PATH at all.
    {
        f.ctx.python = "lanjing-no-such-python";
        EXPECT_EQ(compareEqualSizePairs(entriesOf({a, b}, 1), f.ctx), std::vector<int>{0});
    }
    {
        f.ctx.python = "python3";
        const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", f.tree.makeDir("empty-bin").c_str(), 1);
        const std::vector<int> results = compareEqualSizePairs(entriesOf({a, b}, 1), f.ctx);
        ::setenv("PATH", savedPath.c_str(), 1);
        EXPECT_EQ(results, std::vector<int>{0});
    }
    const auto boxes = f.window.messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "用 Python 比较文件内容失败：无法启动 lanjing-no-such-python，请确认已安装 Python 3。"
                             "这些文件一律按不重复处理。");
    EXPECT_EQ(boxes[0].kind, kBoxOk);
    EXPECT_NE(boxes[1].text.find("无法启动 python3"), std::string::npos);
}

TEST(CompareEqualSizePairs, AFileDeletedBeforeTheRunFailsAndNamesIt) {
    FinderFixture f;
    const std::string a = f.tree.writeFile("data/a", "same");
    const std::string b = f.tree.writeFile("data/b", "same");
    const std::string c = f.tree.writeFile("data/c", "same");
    ::unlink(b.c_str());
    EXPECT_EQ(compareEqualSizePairs(entriesOf({a, b, c}, 4), f.ctx), (std::vector<int>{0, 0}));
    const auto boxes = f.window.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "用 Python 比较文件内容失败：无法读取文件 " + b + "。这些文件一律按不重复处理。");
}

// A stand-in interpreter: python3 running the real script with filecmp.cmp wrapped by body.
std::string writeWrappedPython(const FinderFixture& f, const std::string& body) {
    const std::string code =
        "import filecmp, os, signal, sys, time, runpy\n"
        "real = filecmp.cmp\n"
        "calls = []\n"
        "def cmp(*a, **k):\n" +
        body +
        "    calls.append(1)\n"
        "    return real(*a, **k)\n"
        "filecmp.cmp = cmp\n"
        "runpy.run_path(sys.argv[1], run_name='__main__')\n";
    f.tree.writeFile("bin/wrapped.py", code);
    const std::string wrapper =
        f.tree.writeFile("bin/python-wrapped", "#!/bin/sh\nexec python3 \"" + f.tree.path("bin/wrapped.py") + "\" \"$@\"\n");
    makeExecutable(wrapper);
    return wrapper;
}

TEST(CompareEqualSizePairs, AnInterpreterKilledMidwayCountsEveryPairAsDifferent) {
    FinderFixture f;
    const std::string a = f.tree.writeFile("data/a", "same");
    const std::string b = f.tree.writeFile("data/b", "same");
    const std::string c = f.tree.writeFile("data/c", "same");
    f.ctx.python = writeWrappedPython(f, "    if calls: os.kill(os.getpid(), signal.SIGKILL)\n");
    EXPECT_EQ(compareEqualSizePairs(entriesOf({a, b, c}, 4), f.ctx), (std::vector<int>{0, 0}));
    const auto boxes = f.window.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "用 Python 比较文件内容失败：Python 被信号 9 终止。这些文件一律按不重复处理。");
}

TEST(CompareEqualSizePairs, AStopRequestEndsTheInterpreterAndShowsNothing) {
    FinderFixture f;
    const std::string a = f.tree.writeFile("data/a", "same");
    const std::string b = f.tree.writeFile("data/b", "same");
    const std::string pidFile = f.tree.path("pid");
    f.ctx.python = writeWrappedPython(
        f, "    open('" + pidFile + "', 'w').write(str(os.getpid()))\n    time.sleep(120)\n");

    std::vector<int> results;
    std::thread worker([&] { results = compareEqualSizePairs(entriesOf({a, b}, 4), f.ctx); });
    std::string pid;
    for (int i = 0; i < 600 && pid.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pid = readFile(pidFile);
    }
    ASSERT_FALSE(pid.empty());
    f.stopSource.request_stop();
    worker.join();
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_TRUE(f.window.messageBoxes().empty());
    // Killed and reaped: no such process any more.
    EXPECT_EQ(::kill(std::stoi(pid), 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace lanjing
