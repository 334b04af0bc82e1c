// Content comparison through a generated Python script: the pairs of adjacent equal-size files
// are written into a script from a fixed template, python3 runs it as a child process, and
// the script answers with one character per pair in a result file.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "job/file_entry.h"
#include "job/job_context.h"
#include "platform/child_process.h"

namespace lanjing {

inline constexpr const char* kScriptFileName = "2014.py";
inline constexpr const char* kResultFileName = "2014.txt";
inline constexpr std::chrono::milliseconds kResultPollInterval{5000};

// The script template: 23 lines joined by CR LF, with no line end after the last one.
std::string_view comparisonTemplate();

// Replaces every occurrence of find by replacement, scanning from the first byte and stepping
// over whole UTF-8 characters, so a match starts only where a character starts. Text put out
// is never scanned again. An empty text or an empty find leaves the text unchanged.
std::string replaceAll(std::string_view text, std::string_view find, std::string_view replacement);

// The same scan with several placeholders at once: at each position the first placeholder
// that matches is replaced, so text put in for one placeholder is never searched for another.
std::string replacePlaceholders(std::string_view text,
                                const std::vector<std::pair<std::string, std::string>>& placeholders);

// A Python bytes literal (b"...") holding exactly these bytes: printable ASCII stays as it is,
// except the double quote and the backslash, and every other byte is written as \xHH.
std::string pythonBytesLiteral(std::string_view bytes);

// "[" + the bytes literals of the paths separated by "," + "]".
std::string pathListLiteral(const std::vector<std::string>& paths);

// 2P - 1 as a decimal integer ("-1" for no pairs).
std::string countText(std::size_t pairCount);

// The template with its placeholders filled: the list literal, the result file as a bytes
// literal (in place of the quoted placeholder), and the count text.
std::string fillTemplate(const std::vector<std::string>& pairPaths, const std::string& resultPath);

// The UTF-8 byte-order mark followed by the text (already UTF-8); CR LF passes unchanged.
std::string encodeScript(std::string_view text);

// Two paths per pair of adjacent entries of equal size, in list order (A, B, C give A, B, B, C).
std::vector<std::string> buildPairPaths(const FileEntries& entries);

// What writeAndLaunchScript left behind: the two file paths, the running interpreter, and the
// reason nothing runs when the script could not be written or python3 could not be started.
struct ScriptRun {
    std::string scriptPath;
    std::string resultPath;
    ChildProcess interpreter;
    std::string failure;  // empty when the interpreter was started
};

// Deletes the old result file, writes the script into tempDir and starts `python <script>`.
ScriptRun writeAndLaunchScript(const std::vector<std::string>& pairPaths, const std::string& tempDir,
                               const std::string& python);

struct WaitOutcome {
    enum Status { kComplete, kFailed, kStopped };
    Status status = kFailed;
    std::vector<int> pairResults;  // pairCount values; all 0 unless complete
    std::string failure;           // why, when failed
};

// Reads the result file until it holds exactly pairCount characters (up to its first zero
// byte), looking again every pollInterval and as soon as the interpreter ends. The interpreter
// ended (or never started) without such a result: failed. A stop request kills it: stopped.
WaitOutcome waitForResults(ScriptRun& run, std::size_t pairCount, std::stop_token stop,
                           std::chrono::milliseconds pollInterval = kResultPollInterval);

// One result per adjacent equal-size pair, in pair order: 1 same content, 0 different. When the
// comparison fails the user is told once and every pair counts as different; after a stop
// request every pair counts as different and nothing is shown.
std::vector<int> compareEqualSizePairs(const FileEntries& entries, JobContext& ctx);

// Has the script compare the given pairs (two paths per pair): one result per pair when the
// script answered for every pair; nothing when the comparison failed (the user is told once)
// or a stop was requested (nothing is shown).
std::optional<std::vector<int>> judgePairs(const std::vector<std::string>& pairPaths, JobContext& ctx);

}  // namespace lanjing
