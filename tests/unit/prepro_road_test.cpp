// The preprocessor-road reader and the default road, run in-process: what
// reaches the formula, the size cut, the four endings, the huge-input road
// and the "-stat" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/CommandLine.h"
#include "driver/Instance.h"
#include "driver/PreproRoad.h"
#include "input/QDimacs.h"
#include "preprocessor/CnfFormula.h"
#include "preprocessor/QDimacsCnf.h"
#include "support/FatalCheck.h"
#include "support/Process.h"

namespace vorn {
namespace {

using test::TempDir;

// A CommandLine naming file, with the given flags set; "--heur=occs"
// gives an option its value.
struct Options {
  std::string file;
  std::vector<std::string> values;
  CommandLine cl{optionTable()};
  // The constructor hands cl c_str() pointers into file and values; the reserve below keeps values
  // from reallocating as flags are appended, so pointers already given to cl stay valid.
  Options(std::string path, const std::vector<std::string>& flags) : file(std::move(path)) {
    cl["FILENAME"] = file.c_str();
    values.reserve(flags.size());
    for (const std::string& f : flags) {
      std::size_t eq = f.find('=');
      // A flag without '=' gets the value "true" and its whole text as key (substr(0, npos));
      // "--heur=occs" becomes key "--heur" with value "occs".
      values.push_back(eq == std::string::npos ? "true" : f.substr(eq + 1));
      cl[f.substr(0, eq).c_str()] = values.back().c_str();
    }
  }
};

// Results of one read: done is what reader.done() reports, and written is filled only when done is
// true. The counts come from the name table, so they are the header's declared numbers, not the
// clauses actually seen.
struct Read {
  bool done;
  std::string written;
  long nVars, nClauses;
  bool isFalse;
};

// The read happens inside the QDimacs constructor, which is why done() can be asked right after
// it. The formula and the local name table must exist before the target and the reader that write
// into them. This path does not use the global instance that runRoad resets.
Read readFile(const std::string& path, const std::vector<std::string>& flags) {
  Options o(path, flags);
  CnfFormula f(o.cl);
  Instance<long> names;
  CnfTarget target(f, names, o.cl);
  QDimacs reader(target, o.cl);
  // Counts and formulaFalse are taken before printing, so they reflect the read alone.
  Read r{reader.done(), "", names.nVars, names.nClauses, f.formulaFalse};
  if (r.done) {
    testing::internal::CaptureStdout();
    f.printFormula(stdout);
    r.written = testing::internal::GetCapturedStdout();
  }
  return r;
}

TEST(PreproReader, WhatReachesTheFormula) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* input;
    const char* written;
  } cases[] = {
      // Atoms numbered by first appearance: 9 -> 1, 5 -> 2, 7 -> 3 (free).
      {"renumbered", "p cnf 9 2\ne 9 0\na 5 0\n5 9 0\n-9 7 0\n", "p cnf 3 2\ne 1 3 0\na 2 0\n 1 0\n 3 -1 0\n"},
      {"c f is a comment here", "c f 1 0\np cnf 2 1\nc f 2 -1 0\n1 -2 0\n", "p cnf 2 1\n -2 1 0\n"},
      // Met free first (outermost); a later line may place new variables only.
      {"clause before the prefix", "p cnf 3 2\n1 2 0\na 3 0\n-1 -2 3 0\n",
       "p cnf 3 2\ne 1 2 0\na 3 0\n 2 1 0\n -2 -1 0\n"},
      {"quantified twice keeps the first place", "p cnf 2 2\na 1 0\ne 2 0\na 2 0\n1 2 0\n-1 -2 0\n",
       "p cnf 2 2\na 1 0\ne 2 0\n 2 1 0\n -2 -1 0\n"},
      {"items span lines", "p cnf 3 2 e 1\n2 0 1 -2\n3 0 2 0", "p cnf 3 2\n 3 -2 1 0\n 2 0\n"},
  };
  // Every case writes the same file name, so each write replaces the previous input.
  for (const Case& c : cases) {
    Read r = readFile(dir.write("in.qdimacs", c.input), {});
    EXPECT_TRUE(r.done) << c.name;
    EXPECT_EQ(r.written, c.written) << c.name;
  }
  // Only one clause is present, yet the header's 7 and 3 come back unchanged.
  Read r = readFile(dir.write("counts.qdimacs", "p cnf 7 3\n1 2 0\n"), {});
  EXPECT_EQ(r.nVars, 7);
  EXPECT_EQ(r.nClauses, 3);
  // The lone "0" is an empty clause, which makes the formula false.
  EXPECT_TRUE(readFile(dir.write("empty.qdimacs", "p cnf 2 2\n1 2 0\n0\n"), {}).isFalse);
  // gzip data reads like the plain text.
  EXPECT_EQ(readFile(dir.write("in.qdimacs.gz", cases[0].input, true), {}).written, cases[0].written);
}

// With -solve, a declared clause count above 500000 stops the reader unless -forceprepro is also
// given. Without -solve, the file is read whatever the count.
TEST(PreproReader, SizeCut) {
  TempDir dir;
  struct Case {
    long declared;
    std::vector<std::string> flags;
    bool done;
  } cases[] = {
      {500000, {"-solve"}, true},
      {500001, {"-solve"}, false},
      {500001, {}, true},
      {500001, {"-solve", "-forceprepro"}, true},
      {2000000000, {"-solve"}, false},
      {2000000000, {}, true},  // a huge count is a hint only
  };
  for (const Case& c : cases) {
    // The file always holds the same single clause; only the declared count in the header changes
    // between cases.
    std::string path = dir.write("big.qdimacs", "p cnf 2 " + std::to_string(c.declared) + "\n1 -2 0\n");
    Read r = readFile(path, c.flags);
    // The declared count and the number of flags identify the failing case.
    EXPECT_EQ(r.done, c.done) << c.declared << " " << c.flags.size();
    if (c.done) {
      // As in the other cases, the clause's literals come out reversed: "1 -2" is printed as " -2
      // 1".
      EXPECT_EQ(r.written, "p cnf 2 1\n -2 1 0\n");
    } else {
      EXPECT_EQ(r.nClauses, 0) << "the size cut leaves the name table's counts";
    }
  }
}

// Each case gives the exit code, the exact standard output and a regex for standard error, which
// starts with "path:line:" except for the missing file.
TEST(PreproReader, InputErrorsAreFatal) {
  TempDir dir;
  const struct {
    std::string path;
    int code;
    const char* stdoutText;
    std::string stderrPattern;
  } cases[] = {
      {dir.write("neg.qdimacs", "p cnf 2 -1\n1 0\n"), 99, "", "neg\\.qdimacs:1: negative count in the header\n$"},
      {dir.write("open.qdimacs", "p cnf 2 1\n1 2"), 3, "", "open\\.qdimacs:2: end of file inside a clause"},
      {dir.write("late.qdimacs", "p cnf 2 2\n1 2 0\ne 2 0\na 1 0\n-1 -2 0\n"), 3, "",
       "late\\.qdimacs:3: variable 2 is quantified after a clause that uses it\n$"},
      {dir.write("past.qdimacs", "p cnf 2 1\n1 2 0\n-1 0 x\n"), 3, "", "past\\.qdimacs:3: expected an integer"},
      {dir.file("missing.qdimacs"), 1, "ERROR: file not found!\n", "^[^\n]*missing\\.qdimacs: cannot be opened: No such file or directory\n$"},
  };
  for (const auto& c : cases) {
    // Labels any failure with the path of the file that produced it.
    SCOPED_TRACE(c.path);
    ::test::expectFatal(::test::fatalOf([&] { readFile(c.path, {}); }), c.code, c.stdoutText, c.stderrPattern);
  }
}

struct RoadRun {
  int code;
  std::string out;
};

// The budget shows up as "c Time Limit": 120 gives "c Time Limit 120 s", and the default gives
// 6000.
RoadRun runRoad(const std::string& path, const std::vector<std::string>& flags, int budget = 6000) {
  instance = Instance<long>();  // the road numbers atoms through the global table
  Options o(path, flags);
  // The timer runs before the road starts, so the parse time it reports covers the road's whole
  // read.
  Timer timer;
  timer.start();
  testing::internal::CaptureStdout();
  int code = runPreprocessingRoad(o.cl, budget, timer);
  // Flushes anything still buffered by stdio so it lands in the captured text before capturing
  // stops.
  std::fflush(stdout);
  return {code, testing::internal::GetCapturedStdout()};
}

// Times vary from run to run: "c Parse time: 0.00123 s" -> "c Parse time: T s".
std::string withoutTimes(std::string text) {
  // Only the first occurrence of each label is rewritten, and a label with no " s" after it is
  // left untouched.
  for (const char* label : {"Parse time: ", "Tamrix time: ", "QRES Time: "}) {
    std::size_t at = text.find(label);
    if (at == std::string::npos) continue;
    std::size_t from = at + std::string(label).size();
    std::size_t to = text.find(" s", from);
    if (to != std::string::npos) text.replace(from, to - from, "T");
  }
  return text;
}

// "by 3 checks" -> "by N checks"; count receives 3.
std::string withoutCheckCount(std::string text, long& count) {
  // -1 tells the caller that no "s by ... checks" phrase was found.
  count = -1;
  std::size_t at = text.find("s by ");
  if (at == std::string::npos) return text;
  // Adding 5 skips "s by "; in "T s by 3 checks", from lands on '3' and to on the space before
  // "checks".
  std::size_t from = at + 5, to = text.find(" checks", from);
  if (to == std::string::npos) return text;
  count = std::stol(text.substr(from, to - from));
  return text.replace(from, to - from, "N");
}

// Exit codes: 100 when the simplified formula is printed, 10 when it is found true, 20 when found
// false, each with the text that run prints.
TEST(PreproRoad, Endings) {
  TempDir dir;
  struct Case {
    const char* name;
    const char* input;
    std::vector<std::string> flags;
    int code;
    const char* out;
  } cases[] = {
      {"written", "p cnf 4 3\ne 1 2 0\na 3 0\ne 4 0\n1 3 4 0\n2 -3 0\n2 1 2 0\n", {}, 100,
       "p cnf 4 2\ne 1 2 0\na 3 0\ne 4 0\n 4 3 1 0\n 2 0\n"},
      {"written with -qr and -ss", "p cnf 3 2\ne 1 2 3 0\n1 2 0\n-1 2 0\n", {"-qr", "-ss"}, 100,
       "p cnf 3 1\n 2 0\n"},
      {"only tautologies: true", "p cnf 2 2\n1 -1 0\n2 -2 1 0\n", {}, 10, "s cnf 1\n"},
      {"empty clause: false", "p cnf 1 2\n1 0\n0\n", {"-qr"}, 20, "s cnf 0\n"},
      {"universal clause: false", "p cnf 2 1\na 1 0\n1 0\n", {}, 20, "s cnf 0\n"},
      {"no clause at all: true", "p cnf 3 0\n", {"-solve"}, 10, "s cnf 1\n"},
      {"equivalence options accepted", "p cnf 2 1\n1 2 0\n", {"-es", "-3e", "-er", "-all"}, 100,
       "p cnf 2 1\n 2 1 0\n"},
  };
  for (const Case& c : cases) {
    RoadRun r = runRoad(dir.write("in.qdimacs", c.input), c.flags);
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// VORN_FIXTURES is a build-time path. A plain run and one with -qr must match the same golden
// file, while -ss has a golden file of its own.
TEST(PreproRoad, FixtureGoldenOutputs) {
  const std::string dir = std::string(VORN_FIXTURES) + "/prepro/";
  struct Case {
    std::vector<std::string> flags;
    const char* expected;
  } cases[] = {{{}, "three_blocks.out"}, {{"-qr"}, "three_blocks.out"}, {{"-ss"}, "three_blocks_ss.out"}};
  for (const Case& c : cases) {
    RoadRun r = runRoad(dir + "three_blocks.qdimacs", c.flags);
    EXPECT_EQ(r.code, 100) << c.expected;
    EXPECT_EQ(r.out, test::readFileOrFail(dir + c.expected)) << c.expected;
  }
}

TEST(PreproRoad, StatisticsLines) {
  TempDir dir;
  std::string path = dir.write("in.qdimacs", "p cnf 4 3\ne 1 2 0\na 3 0\ne 4 0\n1 3 4 0\n2 -3 0\n2 1 2 0\n");
  // A budget of 120 is passed so the limit line can be told apart from the default.
  RoadRun plain = runRoad(path, {"-stat"}, 120);
  EXPECT_EQ(plain.code, 100);
  EXPECT_EQ(withoutTimes(plain.out),
            "c Tamrix\n"
            "c Parse time: T s\n"
            "c Time Limit 120 s\n"
            "c EQ Statistics: MIN 0.00 AVG 0.00 MAX 0.00\n"
            "c EQ Substituted 0.00 0.00\n"
            "c Variables Checked by QRES: 0\n"
            "c Variables Eliminated by PrePro: 0 / 4\n"
            "c Clauses   Eliminated by PrePro: 0 / 2\n"
            "c Tamrix time: T s\n"
            "p cnf 4 2\ne 1 2 0\na 3 0\ne 4 0\n 4 3 1 0\n 2 0\n");

  // The default budget of 6000 applies here; the QRES line carries both a time and a check count,
  // and both are normalised below.
  RoadRun qr = runRoad(path, {"-stat", "-qr"});
  long checks = 0;
  std::string text = withoutCheckCount(withoutTimes(qr.out), checks);
  // The loop runs until an iteration takes measurable time: two or more.
  EXPECT_GE(checks, 2);
  EXPECT_EQ(text,
            "c Tamrix\n"
            "c Parse time: T s\n"
            "c Time Limit 6000 s\n"
            "c EQ Statistics: MIN 0.00 AVG 0.00 MAX 0.00\n"
            "c EQ Substituted 0.00 0.00\n"
            "c QRES Time: T s by N checks\n"
            "c Variables Eliminated by QRES: 0\n"
            "c Variables Checked by QRES: 0\n"
            "c Variables Eliminated by PrePro: 0 / 4\n"
            "c Clauses   Eliminated by PrePro: 0 / 2\n"
            "c Tamrix time: T s\n"
            "p cnf 4 2\ne 1 2 0\na 3 0\ne 4 0\n 4 3 1 0\n 2 0\n");

  // A false formula: the block, then the answer; no "c Time Limit", no "c Tamrix time".
  RoadRun no = runRoad(dir.write("false.qdimacs", "p cnf 2 2\n1 0\n-1 2 0\n0\n"), {"-stat"});
  // The false formula ends with 20 and "s cnf 0", and its statistics block lacks the limit and
  // total-time lines.
  EXPECT_EQ(no.code, 20);
  EXPECT_EQ(withoutTimes(no.out),
            "c Tamrix\n"
            "c Parse time: T s\n"
            "c EQ Statistics: MIN 0.00 AVG 0.00 MAX 0.00\n"
            "c EQ Substituted 0.00 0.00\n"
            "c Variables Checked by QRES: 0\n"
            "c Variables Eliminated by PrePro: 0 / 2\n"
            "c Clauses   Eliminated by PrePro: 0 / 2\n"
            "s cnf 0\n");
}

// The roads that end in the engine: the simplified formula handed over
// (-solve), or the whole file read by the engine (more than 500000 clauses
// declared). The engine's own lines are its business; its result line and
// the exit code are checked here, with the lines the road prints itself.
TEST(PreproRoad, RoadsToTheEngine) {
  // Each case names the road it is expected to take, and output is checked only for what the road
  // prints itself plus the final result line.
  TempDir dir;
  // forall 1 exists 2 3: (2 1)(-2 -1)(3 -2)(-3 2) is true, and stays for the engine.
  const std::string trueText = "2 1 0\n-2 -1 0\n3 -2 0\n-3 2 0\n";
  // This is trueText with -1 flipped to 1 in the second clause. (2 1)(-2 1) needs 1 true whatever
  // 2 is, which the universal 1 cannot guarantee, so the formula is false.
  const std::string falseText = "2 1 0\n-2 1 0\n3 -2 0\n-3 2 0\n";
  // Every file declares 3 variables and the prefix "a 1 / e 2 3". The clause count in the header
  // is set apart from the four clauses actually written, so only the declaration crosses the
  // 500000 cut.
  auto input = [&](const char* name, long declared, const std::string& clauses) {
    return dir.write(name, "p cnf 3 " + std::to_string(declared) + "\na 1 0\ne 2 3 0\n" + clauses);
  };
  const std::string small = input("small.qdimacs", 4, trueText);
  const std::string smallFalse = input("false.qdimacs", 4, falseText);
  const std::string huge = input("huge.qdimacs", 500001, trueText);
  const std::string hugeFalse = input("hugefalse.qdimacs", 500001, falseText);
  // Exactly 500000 declared clauses does not trigger the cut, so with -solve this file is still
  // Handed.
  const std::string edge = input("edge.qdimacs", 500000, trueText);
  const std::string more =
      "c More than 500000 clauses: Tamrix is now disabled. Re-run with \"-forceprepro\" to override.\n";
  // Handed: the simplified formula goes to the engine. Read: the engine reads the whole file
  // itself. Written: the formula is printed.
  enum Road { Handed, Read, Written };
  struct Case {
    std::string path;
    std::vector<std::string> flags;
    int code;
    Road road;
  } cases[] = {
      {small, {"-solve"}, 10, Handed},
      {smallFalse, {"-solve", "-ss"}, 20, Handed},
      {small, {"-solve", "-stat", "-qr"}, 10, Handed},
      {huge, {"-solve"}, 10, Read},
      {hugeFalse, {"-solve", "-stat"}, 20, Read},
      {huge, {"-solve", "-forceprepro"}, 10, Handed},
      {huge, {"-solve", "-forceprepro", "-stat"}, 10, Handed},
      {edge, {"-solve", "-stat"}, 10, Handed},
      {huge, {}, 100, Written},
      {huge, {"-stat"}, 100, Written},
  };
  for (Case& c : cases) {
    // The loop is non-const because every case gets "--heur=occs" appended; the flag count in the
    // trace includes it.
    c.flags.push_back("--heur=occs");
    RoadRun r = runRoad(c.path, c.flags);
    const bool stat = std::find(c.flags.begin(), c.flags.end(), "-stat") != c.flags.end();
    std::string trace = c.path + " " + std::to_string(c.flags.size()) + "\n" + r.out;
    EXPECT_EQ(r.code, c.code) << trace;
    // The "More than 500000" notice is expected only when -stat is on and the size cut sends the
    // file to the engine.
    const bool moreLine = r.out.find("c More than") != std::string::npos;
    EXPECT_EQ(moreLine, stat && c.road == Read) << trace;
    if (stat) {
      // The road's own lines come first: the size cut's line, or the statistics of a full read.
      EXPECT_EQ(r.out.rfind(c.road == Read ? more : "c Tamrix\n", 0), 0u) << trace;
    } else {
      // Without -stat, no line of the output may start with "c ".
      EXPECT_FALSE(r.out.rfind("c ", 0) == 0 || r.out.find("\nc ") != std::string::npos) << trace;
    }
    // Only the Written road prints a "p cnf" header.
    EXPECT_EQ(r.out.find("p cnf") != std::string::npos, c.road == Written) << trace;
    if (c.road == Written) {
      // The printed header says 4 clauses, the real count, not the declared 500001.
      EXPECT_NE(r.out.find("p cnf 3 4\na 1 0\ne 2 3 0\n"), std::string::npos) << trace;
    } else {
      const std::string result = c.code == 10 ? "s cnf 1\n" : "s cnf 0\n";
      // Guards the substr below against output shorter than the result line.
      ASSERT_GE(r.out.size(), result.size()) << trace;
      // The result line must be the very last text printed.
      EXPECT_EQ(r.out.substr(r.out.size() - result.size()), result) << trace;
    }
  }
}

}  // namespace
}  // namespace vorn
