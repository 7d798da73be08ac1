// Every reader of the instance sees the same clauses: the engine's and the
// preprocessor's QDIMACS readers, the belief-propagation reader and the
// prefix normaliser's renumbered copy, on files whose clause lines do not
// match the header's count. The fixtures keep each reader's own steps out
// of the way (one existential block, no units, no subsumed clause, first
// appearances in the order 1, 2, ...) and renumber to themselves, so every
// reader's clauses can be compared with the file's as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bp/BpFormula.h"
#include "bp/Random.h"
#include "driver/CommandLine.h"
#include "driver/Instance.h"
#include "input/PrefixNormaliser.h"
#include "input/PrivateCopy.h"
#include "input/QDimacs.h"
#include "preprocessor/CnfFormula.h"
#include "preprocessor/QDimacsCnf.h"
#include "support/EngineRead.h"
#include "support/Formula.h"
#include "support/Process.h"

namespace vorn {
namespace {

using Clauses = std::vector<std::vector<int>>;

// Literals by variable, clauses in lexicographic order: "1 2 | -1 3".
std::string canonical(Clauses clauses) {
  for (auto& c : clauses)
    std::sort(c.begin(), c.end(), [](int a, int b) { return std::abs(a) != std::abs(b) ? std::abs(a) < std::abs(b) : a < b; });
  std::sort(clauses.begin(), clauses.end());
  std::string out;
  for (const auto& c : clauses) {
    out += out.empty() ? "" : " | ";
    for (std::size_t i = 0; i < c.size(); ++i) out += (i ? " " : "") + std::to_string(c[i]);
  }
  return out;
}

Clauses clauseLines(const std::string& text) { return test::parseQdimacsOrFail("p cnf 0 0\n" + text).clauses; }

Clauses engineClauses(const std::string& path) {
  test::EngineRead read(path);
  EXPECT_TRUE(read.store.units.empty());
  testing::internal::CaptureStdout();
  read.store.printMatrix(/*external=*/true);
  return clauseLines(testing::internal::GetCapturedStdout());
}

Clauses preprocessorClauses(const std::string& path) {
  CommandLine options(optionTable());
  options["FILENAME"] = path.c_str();
  CnfFormula formula(options);
  Instance<long> names;
  CnfTarget target(formula, names, options);
  QDimacs reader(target, options);
  EXPECT_TRUE(reader.done());
  std::FILE* out = std::tmpfile();
  EXPECT_EQ(formula.printFormula(out), 0);
  std::rewind(out);
  std::string text;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, out)) > 0;) text.append(block, got);
  std::fclose(out);
  Clauses atoms = test::parseQdimacsOrFail(text).clauses;
  // Atom ids back to the file's numbers.
  for (auto& c : atoms)
    for (int& l : c) l = static_cast<int>(l < 0 ? -names.intToExt[-l] : names.intToExt[l]);
  return atoms;
}

Clauses beliefPropagationClauses(const std::string& path) {
  XTQRANDOMv3 rng(1);
  zsat f(&rng, 0);
  f.formula_read_qbf_file(path.c_str());
  Clauses out(static_cast<std::size_t>(f.M));
  for (int c = 0; c < f.M; ++c) {
    const formula_clause& r = f.clause_recs[c];
    for (int k = 0; k < r.size; ++k) out[c].push_back((f.members[r.begin + k] + 1) * f.member_sign[r.begin + k]);
  }
  return out;
}

Clauses copyClauses(const std::string& path) {
  NormaliseResult copy = normalisePrefix(path);
  EXPECT_EQ(copy.outcome, NormaliseOutcome::Converted);
  if (copy.outcome != NormaliseOutcome::Converted) return {};
  const test::QbfFormula f = test::parseQdimacsOrFail(test::readFileOrFail(copy.copyName));
  removeCopyNow();
  return f.clauses;
}

TEST(ReadersAgree, EveryClauseLineWhateverTheHeaderSays) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"more clause lines than declared",
       "p cnf 6 2\ne 1 2 3 4 5 0\n1 2 0\n-1 3 0\n-2 -3 4 0\nc past the count\n-4 5 0\n1 -5 0\n"},
      {"a count of 0", "p cnf 6 0\ne 1 2 3 4 5 0\n1 2 0\n-1 3 0\n-2 -3 4 0\n-4 5 0\n1 -5 0\n"},
      {"clause lines before the header and past its count",
       "e 1 2 3 4 5 0\n1 2 0\n-1 3 0\np cnf 6 2\n-2 -3 4 0\n-4 5 0\n1 -5 0\n"},
  };
  const std::string expected = "-4 5 | -2 -3 4 | -1 3 | 1 -5 | 1 2";
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("in.qdimacs", c.text);
    EXPECT_EQ(canonical(test::parseQdimacsOrFail(c.text).clauses), expected) << "the test's own reader";
    EXPECT_EQ(canonical(engineClauses(path)), expected) << "engine";
    EXPECT_EQ(canonical(preprocessorClauses(path)), expected) << "preprocessor";
    EXPECT_EQ(canonical(beliefPropagationClauses(path)), expected) << "belief propagation";
    EXPECT_EQ(canonical(copyClauses(path)), expected) << "renumbered copy";
  }
}

}  // namespace
}  // namespace vorn
