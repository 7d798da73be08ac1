// Bad and odd inputs through the built binary, on the engine-only road
// (with the default heuristic and with "occs") and on the default road
// (simplify and write). For every input: no crash and no sanitizer report
// (standard error holds nothing but the lines a case allows), and the exit
// code of the case.
//  - Rejected input: exit 3 or 99, nothing on standard output, exactly one
//    line "<file>:<line>: <what>" on standard error.
//  - Missing or unreadable file: exit 1, "ERROR: file not found!" on
//    standard output, one line on standard error naming the file and the
//    reason the system gives.
//  - Odd but valid input (CRLF line ends, a variable quantified twice, a
//    clause variable beyond the header, a quantifier line after clauses
//    that names only new variables, huge
//    declared counts, lines of 10^6 literals): the right answer. The engine
//    roads print it; the default road either decides it or writes a
//    simplified formula, which must be well-formed and, when small, have the
//    input's truth value by the brute-force evaluator.
// Not rows of cases.txt: inputs are made at run time, each runs on three
// roads, and the checks parse standard error and evaluate the written formula.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/Evaluator.h"
#include "support/Formula.h"
#include "support/Process.h"

namespace vorn {
namespace test {
namespace {

const std::string kBad = VORN_FIXTURES "/bad/";

enum Road : unsigned { EngineBp = 1, EngineOccs = 2, Default = 4 };

const char* roadName(Road r) {
  switch (r) {
    case EngineBp:
      return "noprepro";
    case EngineOccs:
      return "noprepro_occs";
    default:
      return "default";
  }
}

std::vector<std::string> roadArgs(Road r) {
  switch (r) {
    case EngineBp:
      return {"-noprepro"};
    case EngineOccs:
      return {"-noprepro", "--heur", "occs"};
    default:
      return {};
  }
}

enum class Kind { Reject, NotFound, Answer };

// Makes the input in dir and returns its path; null: copy the fixture.
using Make = std::function<std::string(const TempDir& dir)>;

struct Case {
  const char* name;
  const char* fixture;  // under fixtures/bad/, or null when made by make
  Make make;
  Kind kind;
  int exitCode = 0;       // Reject: 3 or 99
  long line = 0;          // Reject: the line the message names; -1 any
  const char* what = "";  // Reject: text the message holds; NotFound: the reason
  int answer = 0;         // Answer: 10 or 20; 0: the evaluator's answer on the fixture
  // Road on which belief propagation stops a valid input with
  // "Too many variables." (a clause variable beyond the header), exit 255.
  unsigned tooManyVariables = 0;
};

Case reject(const char* name, const char* fixture, int code, long line, const char* what) {
  Case c{name, fixture, nullptr, Kind::Reject};
  c.exitCode = code;
  c.line = line;
  c.what = what;
  return c;
}

Case answer(const char* name, const char* fixture, int expected = 0) {
  Case c{name, fixture, nullptr, Kind::Answer};
  c.answer = expected;
  return c;
}

// ---- inputs made at test time

std::string makeDirectory(const TempDir& dir) {
  const std::string path = dir.file("formula.qdimacs");
  EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
  return path;
}

std::string makeMissing(const TempDir& dir) { return dir.file("no-such-file.qdimacs"); }

// A path through a regular file: no user can open it, root included.
std::string makeThroughFile(const TempDir& dir) { return dir.write("plain", "p cnf 0 0\n") + "/formula.qdimacs"; }

std::string makeSymlinkLoop(const TempDir& dir) {
  const std::string path = dir.file("loop.qdimacs");
  EXPECT_EQ(symlink(path.c_str(), path.c_str()), 0);
  return path;
}

std::string makeUnreadable(const TempDir& dir) {
  const std::string path = dir.write("unreadable.qdimacs", "p cnf 1 1\ne 1 0\n1 0\n");
  EXPECT_EQ(chmod(path.c_str(), 0), 0);
  return path;
}

constexpr int kLong = 1000000;

std::string numbers(int from, int to, bool alternate = false) {
  std::string s;
  s.reserve(static_cast<std::size_t>(to - from + 1) * 8);
  for (int v = from; v <= to; ++v) {
    if (alternate && v % 2 == 0) s += '-';
    s += std::to_string(v);
    s += ' ';
  }
  return s;
}

// A universal half and an existential half, each one line, and a clause
// over all 10^6 variables: true (the existentials satisfy it).
std::string makeLongTrue(const TempDir& dir) {
  const std::string text = "p cnf " + std::to_string(kLong) + " 2\na " + numbers(1, kLong / 2) + "0\ne " +
                           numbers(kLong / 2 + 1, kLong) + "0\n" + numbers(1, kLong, true) + "0\n" +
                           "-" + std::to_string(kLong) + " " + std::to_string(kLong - 1) + " 0\n";
  return dir.write("long-true.qdimacs", text);
}

// A clause of 10^6 universal literals: universal reduction empties it.
std::string makeLongFalse(const TempDir& dir) {
  const std::string text = "p cnf " + std::to_string(kLong) + " 1\na " + numbers(1, kLong) + "0\n" +
                           numbers(1, kLong, true) + "0\n";
  return dir.write("long-false.qdimacs", text);
}

// One clause of 10^6 literals that are all the same two: it is (1 | -2),
// and the units -1 and 2 make the formula false.
std::string makeLongRepeats(const TempDir& dir) {
  std::string clause;
  clause.reserve(2 * kLong + 8);
  for (int i = 0; i < kLong - 1; ++i) clause += "1 ";
  clause += "-2 0\n";
  return dir.write("long-repeats.qdimacs", "p cnf 2 3\ne 1 2 0\n" + clause + "-1 0\n2 0\n");
}

Case made(const char* name, Make make, Kind kind) { return Case{name, nullptr, std::move(make), kind}; }

Case notFound(const char* name, Make make, const char* reason) {
  Case c = made(name, std::move(make), Kind::NotFound);
  c.what = reason;
  return c;
}

std::vector<Case> cases() {
  std::vector<Case> c;
  // Rejected input: the exit code, the line and what the message says.
  c.push_back(reject("empty_file", "empty.qdimacs", 99, 1, "no \"p cnf\" header"));
  c.push_back(reject("binary_garbage", "garbage.bin", 3, 1, "expected an integer"));
  c.push_back(reject("truncated_gzip", "truncated.qdimacs.gz", 3, -1, "read error"));
  c.push_back(reject("header_negative_variables", "header-negative-variables.qdimacs", 99, 1, "negative count"));
  c.push_back(reject("header_negative_clauses", "header-negative-clauses.qdimacs", 99, 1, "negative count"));
  c.push_back(reject("header_missing_counts", "header-missing-counts.qdimacs", 3, 2, "expected an integer in the header"));
  c.push_back(reject("header_missing_clause_count", "header-missing-clause-count.qdimacs", 3, 3,
                     "end of file inside the header"));
  c.push_back(reject("header_missing", "header-missing.qdimacs", 99, 4, "no \"p cnf\" header"));
  c.push_back(reject("header_past_32_bits", "header-past-32-bits.qdimacs", 3, 1, "does not fit 32 bits"));
  c.push_back(reject("literal_past_32_bits", "literal-past-32-bits.qdimacs", 3, 4, "does not fit 32 bits"));
  c.push_back(reject("literal_int_min", "literal-int-min.qdimacs", 3, 3, "does not fit 32 bits"));
  c.push_back(reject("entry_past_64_bits", "entry-past-64-bits.qdimacs", 3, 2, "does not fit 32 bits"));
  c.push_back(reject("unterminated_last_clause", "unterminated-last-clause.qdimacs", 3, 4,
                     "end of file inside a clause"));
  c.push_back(reject("unterminated_quantifier_line", "unterminated-quantifier-line.qdimacs", 3, 3,
                     "end of file inside a quantifier line"));
  c.push_back(reject("quantifier_after_clauses", "quantifier-after-clauses.qdimacs", 3, 4,
                     "variable 1 is quantified after a clause that uses it"));
  {
    Case d = made("directory", makeDirectory, Kind::Reject);
    d.exitCode = 3;
    d.line = 0;  // the file as a whole
    d.what = "is a directory";
    c.push_back(d);
  }
  // Not opened: the reason the system gives.
  c.push_back(notFound("missing_file", makeMissing, "No such file or directory"));
  c.push_back(notFound("path_through_a_file", makeThroughFile, "Not a directory"));
  c.push_back(notFound("symlink_loop", makeSymlinkLoop, "Too many levels of symbolic links"));
  c.push_back(notFound("unreadable_file", makeUnreadable, "Permission denied"));

  // Odd but valid input: the evaluator's answer. Each fixture is built so
  // that the wrong reading gives the other answer.
  c.push_back(answer("crlf", "crlf.qdimacs"));
  c.push_back(answer("crlf_renumbered", "crlf-renumbered.qdimacs"));
  c.push_back(answer("quantified_twice", "quantified-twice.qdimacs"));
  c.push_back(answer("quantified_twice_universal_first", "quantified-twice-universal-first.qdimacs"));
  c.push_back(answer("quantifier_after_clauses_new_variable", "quantifier-after-clauses-new.qdimacs", 20));
  c.push_back(answer("variable_beyond_header", "variable-beyond-header.qdimacs"));
  {
    // Here the search runs, so the default heuristic's belief propagation
    // reads the file and stops at the variable beyond the header.
    Case v = answer("variable_beyond_header_search", "variable-beyond-header-search.qdimacs");
    v.tooManyVariables = EngineBp;
    c.push_back(v);
  }
  // No prefix, so no renumbered copy: every reader sees the counts.
  c.push_back(answer("header_huge_counts", "header-huge-counts.qdimacs"));
  c.push_back(answer("header_huge_counts_prefix", "header-huge-counts-prefix.qdimacs"));
  {
    Case t = made("line_of_1e6_literals_true", makeLongTrue, Kind::Answer);
    t.answer = 10;
    c.push_back(t);
    Case f = made("line_of_1e6_literals_false", makeLongFalse, Kind::Answer);
    f.answer = 20;
    c.push_back(f);
    Case r = made("line_of_1e6_repeats", makeLongRepeats, Kind::Answer);
    r.answer = 20;
    c.push_back(r);
  }
  return c;
}

struct Row {
  Case c;
  Road road;
};

std::vector<Row> rows() {
  std::vector<Row> out;
  for (const Case& c : cases())
    for (Road r : {EngineBp, EngineOccs, Default})
      out.push_back(Row{c, r});
  return out;
}

std::string rawBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Standard error of a run that accepted its input: at most the
// normaliser's "convert from " line; anything else (a sanitizer report, a
// warning) fails.
void expectQuietStderr(const ProcessResult& r) {
  for (const std::string& l : lines(r.err))
    EXPECT_EQ(l.rfind("convert from ", 0), 0u) << "unexpected line on standard error: " << l << "\n" << r.err;
}

// The simplified formula on standard output: a header whose clause count
// is the number of clauses, every atom within the header's count and
// quantified once.
void expectWellFormed(const std::string& out, QbfFormula& f) {
  std::string error;
  ASSERT_TRUE(parseQdimacs(out, f, &error)) << error << "\n" << out.substr(0, 2000);
  const std::size_t header = out.find("p cnf ");
  ASSERT_NE(header, std::string::npos);
  long vars = 0, clauses = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + header, "p cnf %ld %ld", &vars, &clauses), 2);
  EXPECT_EQ(static_cast<std::size_t>(clauses), f.clauses.size());
  EXPECT_LE(f.maxVar(), vars);
  std::set<int> quantified;
  for (const QBlock& b : f.prefix)
    for (int v : b.vars) EXPECT_TRUE(quantified.insert(v).second) << "variable " << v << " quantified twice";
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.c.name << " on " << roadName(row.road); }

class BadInput : public testing::TestWithParam<Row> {};

TEST_P(BadInput, Run) {
  const Case& c = GetParam().c;
  const Road road = GetParam().road;
  TempDir dir;
  std::string path;
  if (c.fixture)
    path = dir.write(c.fixture, rawBytes(kBad + c.fixture));
  else
    path = c.make(dir);
  if (c.name == std::string("unreadable_file") && access(path.c_str(), R_OK) == 0)
    GTEST_SKIP() << "the file stays readable for this user (root)";

  std::vector<std::string> args{path};
  const std::vector<std::string> extra = roadArgs(road);
  args.insert(args.end(), extra.begin(), extra.end());
  // A guard against hangs, not a speed test: the 10^6-literal cases need
  // seconds alone but far longer when the whole suite runs in parallel
  // (each takes about 1 GB). Below ctest's own limit, so a hang still
  // reports the case.
  const ProcessResult r = runVorn(args, 480);
  ASSERT_FALSE(r.timedOut);
  ASSERT_FALSE(r.signaled) << "killed by a signal\n" << r.err;

  switch (c.kind) {
    case Kind::Reject: {
      EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
      EXPECT_EQ(r.out, "");
      const std::vector<std::string> err = lines(r.err);
      ASSERT_EQ(err.size(), 1u) << "exactly one line on standard error:\n" << r.err;
      const std::string prefix = path + ":";
      ASSERT_EQ(err[0].rfind(prefix, 0), 0u) << err[0];
      char* end = nullptr;
      const long line = std::strtol(err[0].c_str() + prefix.size(), &end, 10);
      ASSERT_EQ(std::string(end).rfind(": ", 0), 0u) << err[0];
      if (c.line >= 0) {
        EXPECT_EQ(line, c.line) << err[0];
      }
      EXPECT_NE(err[0].find(c.what), std::string::npos) << err[0];
      break;
    }
    case Kind::NotFound: {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.out, "ERROR: file not found!\n");
      const std::vector<std::string> err = lines(r.err);
      ASSERT_EQ(err.size(), 1u) << r.err;
      EXPECT_EQ(err[0], path + ": cannot be opened: " + c.what);
      break;
    }
    case Kind::Answer: {
      if (c.tooManyVariables & road) {
        EXPECT_EQ(r.exitCode, 255) << r.out << r.err;
        const std::vector<std::string> err = lines(r.err);
        ASSERT_EQ(err.size(), 2u) << r.err;
        EXPECT_EQ(err[0], "Too many variables.");
        EXPECT_EQ(err[1].rfind(path + ":", 0), 0u) << err[1];
        break;
      }
      int expected = c.answer;
      if (expected == 0) expected = expectedExitCode(parseQdimacsOrFail(rawBytes(kBad + c.fixture)));
      expectQuietStderr(r);
      if (road == Default && r.exitCode == 100) {
        QbfFormula written;
        expectWellFormed(r.out, written);
        // Lines of 10^6 literals are beyond the evaluator; their writing is
        // checked for form only.
        if (c.fixture) {
          EXPECT_EQ(expectedExitCode(written), expected) << "the written formula:\n" << r.out;
        }
        break;
      }
      EXPECT_EQ(r.exitCode, expected) << r.out.substr(0, 2000) << r.err;
      const std::vector<std::string> out = lines(r.out);
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.back(), expected == 10 ? "s cnf 1" : "s cnf 0");
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadInput, testing::ValuesIn(rows()), [](const testing::TestParamInfo<Row>& info) {
  return std::string(info.param.c.name) + "_" + roadName(info.param.road);
});

}  // namespace
}  // namespace test
}  // namespace vorn
