// What the formula of a file is, on every road and however the file comes
// (plain, gzip, through a pipe): every clause line in it, whatever the
// header's count says, and a quantifier line after clauses may name only
// variables that no clause has used yet. Each input is built so that the
// other reading gives the other answer or no error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Evaluator.h"
#include "support/Formula.h"
#include "support/Process.h"

namespace vorn {
namespace test {
namespace {

struct Case {
  const char* name;
  const char* text;
  int answer;        // 10 or 20; 0: rejected
  long line = 0;     // rejected: the line named
  const char* what = "";
};

const Case kCases[] = {
    // One clause more than declared: false with it, true without.
    {"A: past the count", "p cnf 2 1\ne 1 0\na 2 0\n1 2 0\n-1 0\n", 20},
    {"B: past the count, renumbered", "p cnf 3 1\ne 1 0\na 2 0\n1 2 0\n-1 0\n", 20},
    {"a count of 0", "p cnf 2 0\ne 1 0\na 2 0\n1 2 0\n-1 0\n", 20},
    {"a clause before the header", "e 1 0\na 2 0\n1 2 0\np cnf 3 1\n-1 0\n", 20},
    // Fewer clause lines than declared are accepted.
    {"fewer than declared", "p cnf 2 5\ne 1 0\na 2 0\n1 2 0\n", 10},
    {"fewer than declared, renumbered", "p cnf 4 5\ne 1 0\na 2 0\n1 2 0\n", 10},
    // Malformed text past the count is malformed, renumbered or not.
    {"C: garbage past the count, renumbered", "p cnf 3 1\ne 1 0\na 2 0\n1 2 0\n-1 0\n-1 x 0\n", 0, 6,
     "expected an integer in a clause"},
    {"C: garbage past the count", "p cnf 2 1\ne 1 0\na 2 0\n1 2 0\n-1 0\n-1 x 0\n", 0, 6,
     "expected an integer in a clause"},
    // Quantifier lines after clauses.
    {"Q: names a variable a clause used", "p cnf 2 2\na 1 0\n1 2 0\ne 2 0\n-1 -2 0\n", 0, 4,
     "variable 2 is quantified after a clause that uses it"},
    {"names a used variable quantified before", "p cnf 2 2\ne 1 0\na 2 0\n1 2 0\na 1 0\n-1 0\n", 0, 5,
     "variable 1 is quantified after a clause that uses it"},
    // 3 universal: false; taken as free: true.
    {"names only new variables", "p cnf 3 3\ne 1 2 0\n1 2 0\na 3 0\n-1 3 0\n-2 -3 0\n", 20},
    {"names only new variables, renumbered", "p cnf 5 3\ne 1 2 0\n1 2 0\na 5 0\n-1 5 0\n-2 -5 0\n", 20},
    // 2 stays universal (its first place): false; moved inward: true.
    {"quantifies again a variable no clause used", "p cnf 2 2\ne 1 0\na 2 0\n1 0\ne 2 0\n2 0\n", 20},
};

struct Road {
  const char* name;
  const char* args;
};
const Road kRoads[] = {
    {"-noprepro", " -noprepro"}, {"occs", " -noprepro --heur occs"}, {"-solve", " -solve"}, {"writing", ""}};

struct Delivery {
  const char* name;
  bool gzip;
  bool pipe;
};
const Delivery kDeliveries[] = {{"plain", false, false}, {"gzip", true, false}, {"pipe", false, true}, {"gzip pipe", true, true}};

TEST(FormulaOfAFile, EveryRoadEveryDelivery) {
  for (const Case& c : kCases) {
    if (c.answer) {
      ASSERT_EQ(expectedExitCode(parseQdimacsOrFail(c.text)), c.answer) << c.name << ": the evaluator disagrees";
    } else {
      QbfFormula ignored;
      ASSERT_FALSE(parseQdimacs(c.text, ignored)) << c.name << ": the test's own reader accepts it";
    }
    for (const Delivery& d : kDeliveries) {
      TempDir dir, tmp;
      const std::string file = dir.write(d.gzip ? "in.qdimacs.gz" : "in.qdimacs", c.text, d.gzip);
      const std::string name = d.pipe ? "/dev/stdin" : file;
      const std::string input = d.pipe ? "cat " + shellQuoted(file) + " | " : "";
      for (const Road& road : kRoads) {
        SCOPED_TRACE(std::string(c.name) + ", " + d.name + ", " + road.name);
        const ProcessResult r =
            runVornShell(input + "TMPDIR=" + shellQuoted(tmp.path()) + " \"$VORN\" " + shellQuoted(name) + road.args);
        const std::vector<std::string> err = lines(r.err);
        if (!c.answer) {
          EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
          EXPECT_EQ(r.out, "");
          ASSERT_EQ(err.size(), 1u) << r.err;
          EXPECT_EQ(err[0], name + ":" + std::to_string(c.line) + ": " + c.what);
          continue;
        }
        for (const std::string& l : err) EXPECT_EQ(l.rfind("convert from ", 0), 0u) << l;
        if (r.exitCode == 100) {
          EXPECT_EQ(std::string(road.name), "writing");
          EXPECT_EQ(expectedExitCode(parseQdimacsOrFail(r.out)), c.answer) << "the written formula:\n" << r.out;
          continue;
        }
        EXPECT_EQ(r.exitCode, c.answer) << r.out << r.err;
        const std::vector<std::string> out = lines(r.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), c.answer == 10 ? "s cnf 1" : "s cnf 0");
      }
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace vorn
