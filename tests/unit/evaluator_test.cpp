// The oracle itself: the evaluator on hand-solved formulas, then against a
// naive full expansion on many generated ones; the generator's
// determinism and the shapes its parameters promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_set>

#include "support/Evaluator.h"
#include "support/Formula.h"
#include "support/Generator.h"

namespace vorn {
namespace test {
namespace {

// One hand-solved case: a label, the QDIMACS text, and the truth value worked out by hand.
struct Solved {
  const char* name;
  const char* qdimacs;
  bool value;
};

TEST(Evaluator, HandSolvedFormulas) {
  // As an example, "requantified later" keeps 2 existential inside ∀1, so 2 = ¬1 works and the
  // result is true. "Requantified in an outer block" keeps 2 existential before ∀1, so no single 2
  // fits both values of 1, and the result is false.
  const Solved cases[] = {
      {"empty matrix", "p cnf 0 0\n", true},
      {"empty clause", "p cnf 0 1\n0\n", false},
      {"empty clause among others", "p cnf 1 2\ne 1 0\n1 0\n0\n", false},
      {"x and not x", "p cnf 1 2\ne 1 0\n1 0\n-1 0\n", false},
      {"forall x: x", "p cnf 1 1\na 1 0\n1 0\n", false},
      {"forall x: repeated literal", "p cnf 1 1\na 1 0\n1 1 0\n", false},
      {"forall x: tautology", "p cnf 1 1\na 1 0\n1 -1 0\n", true},
      {"exists x forall y: x or y", "p cnf 2 1\ne 1 0\na 2 0\n1 2 0\n", true},
      {"forall y exists x: (x|y)(-x|y)", "p cnf 2 2\na 2 0\ne 1 0\n1 2 0\n-1 2 0\n", false},
      {"forall x exists y: y = -x", "p cnf 2 2\na 1 0\ne 2 0\n1 2 0\n-1 -2 0\n", true},
      {"exists y forall x: y = -x", "p cnf 2 2\ne 2 0\na 1 0\n1 2 0\n-1 -2 0\n", false},
      // A variable in no block is existential in the outermost block.
      {"free variable is outermost", "p cnf 2 2\na 1 0\n1 2 0\n-1 -2 0\n", false},
      {"free variable joins exists", "p cnf 3 2\ne 3 0\na 1 0\n1 2 0\n-1 -2 0\n", false},
      // The first place counts.
      {"requantified later: first place", "p cnf 2 2\na 1 0\ne 2 0\na 2 0\n1 2 0\n-1 -2 0\n", true},
      {"requantified in an outer block", "p cnf 2 2\ne 2 0\na 1 2 0\n1 2 0\n-1 -2 0\n", false},
      {"listed twice in one block", "p cnf 2 2\na 1 1 0\ne 2 2 0\n1 2 0\n-1 -2 0\n", true},
      // A quantifier line after clauses places a variable no clause used.
      {"quantifier line after a clause", "p cnf 2 2\n1 0\na 2 0\n-1 2 0\n", false},
      {"empty blocks mean nothing", "p cnf 2 2\ne 0\na 1 0\ne 0\na 0\ne 2 0\n1 2 0\n-1 -2 0\n", true},
      {"forall exists forall", "p cnf 3 2\na 1 0\ne 2 0\na 3 0\n2 3 0\n-2 -3 0\n", false},
      {"c = a xor b, c inner", "p cnf 3 4\na 1 2 0\ne 3 0\n-3 1 2 0\n-3 -1 -2 0\n3 -1 2 0\n3 1 -2 0\n", true},
      {"c = a xor b, c outer", "p cnf 3 4\ne 3 0\na 1 2 0\n-3 1 2 0\n-3 -1 -2 0\n3 -1 2 0\n3 1 -2 0\n", false},
      {"unused declared variables", "p cnf 9 1\na 5 6 7 0\ne 8 0\n8 0\n", true},
      {"comments and any white space", "c hello\np cnf 2 2\r\na\t1 0 e 2\n0 1 2 0 -1\n-2 0\n", true},
      {"plain cnf, satisfiable", "p cnf 3 3\n1 2 0\n-1 3 0\n-3 -2 0\n", true},
      {"plain cnf, unsatisfiable", "p cnf 2 4\n1 2 0\n-1 2 0\n1 -2 0\n-1 -2 0\n", false},
  };
  for (const Solved& c : cases) {
    QbfFormula f = parseQdimacsOrFail(c.qdimacs);
    EXPECT_EQ(evaluate(f), c.value) << c.name;
  }
  // Not a formula: the line would move a variable a clause read as free.
  QbfFormula f;
  std::string why;
  EXPECT_FALSE(parseQdimacs("p cnf 2 2\n1 2 0\ne 2 0\na 1 0\n-1 -2 0\n", f, &why));
  EXPECT_EQ(why, "variable 2 is quantified after a clause that uses it");
}

// A second evaluator, as plain as it gets: expand every variable (used or
// not) in prefix order and read the matrix only at the leaves.
bool naiveValue(const std::vector<int>& vars, const std::vector<bool>& exists, std::size_t depth,
                std::vector<int>& value, const QbfFormula& f) {
  // At a leaf every variable has a value. A literal holds when its variable's stored 0/1 equals 1
  // for a positive sign and 0 for a negative one.
  if (depth == vars.size()) {
    for (const auto& c : f.clauses) {
      bool sat = false;
      for (int l : c) sat = sat || (value[std::abs(l)] == (l > 0 ? 1 : 0));
      if (!sat) return false;
    }
    return true;
  }
  // Starts from the identity of the fold: false for an existential (OR), true for a universal
  // (AND). Both branches are always expanded, without short-circuit.
  bool result = !exists[depth];
  for (int b = 0; b < 2; ++b) {
    value[vars[depth]] = b;
    bool v = naiveValue(vars, exists, depth + 1, value, f);
    result = exists[depth] ? (result || v) : (result && v);
  }
  return result;
}

bool naiveEvaluate(const QbfFormula& f) {
  std::vector<int> vars;
  std::vector<bool> exists;
  std::set<int> placed;
  for (const auto& b : f.prefix)
    for (int v : b.vars)
      if (placed.insert(v).second) {
        vars.push_back(v);
        exists.push_back(b.exists);
      }
  // Free variables: an existential block in front.
  std::vector<int> freeVars;
  // Variables placed in no block are gathered in order of first appearance in the clauses, then
  // put ahead of every block as existential. Declared but unused variables stay in vars and are
  // still expanded.
  for (const auto& c : f.clauses)
    for (int l : c)
      if (!placed.count(std::abs(l))) {
        placed.insert(std::abs(l));
        freeVars.push_back(std::abs(l));
      }
  vars.insert(vars.begin(), freeVars.begin(), freeVars.end());
  exists.insert(exists.begin(), freeVars.size(), true);
  // Indexed by variable number up to maxVar. -1 marks unassigned, but every clause variable is in
  // vars, so leaves never read -1.
  std::vector<int> value(static_cast<std::size_t>(f.maxVar()) + 1, -1);
  return naiveValue(vars, exists, 0, value, f);
}

TEST(Evaluator, AgreesWithFullExpansion) {
  struct Family {
    const char* name;
    GenParams p;
  };
  std::vector<Family> families;
  {
    GenParams p;
    p.numVars = 6, p.numClauses = 6, p.minClauseLen = 2, p.maxClauseLen = 3, p.alternations = 3;
    families.push_back({"3-alternation", p});
    p.numVars = 10, p.numClauses = 14, p.minClauseLen = 3, p.maxClauseLen = 4, p.alternations = 6;
    families.push_back({"6-alternation", p});
    p.numVars = 9, p.numClauses = 10, p.minClauseLen = 2, p.maxClauseLen = 4, p.alternations = 2, p.freeVarProb = 0.3,
    p.emptyBlockProb = 0.3, p.redeclareProb = 0.3, p.repeatLitProb = 0.3, p.tautologyProb = 0.2,
    p.emptyClauseProb = 0.01, p.nameRange = 30;
    families.push_back({"irregular", p});
    GenParams g;
    g.numVars = 11, g.numClauses = 4, g.alternations = 3, g.andGates = 2, g.xorTriples = 1, g.equivalences = 1;
    families.push_back({"planted", g});
  }
  for (const Family& fam : families) {
    int trueCount = 0;
    const int n = 800;
    for (int seed = 1; seed <= n; ++seed) {
      QbfFormula f = generate(fam.p, static_cast<uint64_t>(seed));
      bool v = evaluate(f);
      // A bool adds 0 or 1.
      trueCount += v;
      ASSERT_EQ(v, naiveEvaluate(f)) << fam.name << " seed " << seed << ": " << describe(f);
    }
    // Both answers must be common, or the comparison says little.
    EXPECT_GT(trueCount, n / 10) << fam.name;
    // With n = 800, n / 10 is 80, so between 81 and 719 of the formulas must be true.
    EXPECT_LT(trueCount, n - n / 10) << fam.name;
  }
}

TEST(Generator, SameSeedSameFormula) {
  GenParams p;
  p.numVars = 7, p.numClauses = 6, p.alternations = 2, p.nameRange = 20, p.andGates = 1;
  // Equal seeds must give identical text; a neighbouring seed must give different text.
  EXPECT_EQ(generate(p, 42).toQdimacs(), generate(p, 42).toQdimacs());
  EXPECT_NE(generate(p, 42).toQdimacs(), generate(p, 43).toQdimacs());
  // Pinned: a change of the generator changes every seeded test, so it must be deliberate.
  EXPECT_EQ(describe(generate(p, 42)),
            "p cnf 18 9/a 8 11 18 7 0/e 15 17 0/a 12 0/-17 8 0/11 -17 -7 18 0/17 -7 -8 0/-15 -11 -8 -18 0/"
            "12 -18 8 17 0/-11 -15 -8 17 0/8 17 -18 0/-11 -8 -12 0/-17 7 0/");
}

TEST(Generator, ParametersShapeTheFormula) {
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    GenParams p;
    p.numVars = 10, p.numClauses = 12, p.minClauseLen = 2, p.maxClauseLen = 4, p.alternations = 6;
    // firstExists = 0 with 6 alternations gives seven blocks that start universal, so block b is
    // existential exactly when b is odd.
    p.firstExists = 0;
    QbfFormula f = generate(p, seed);
    ASSERT_EQ(f.prefix.size(), 7u);
    for (std::size_t b = 0; b < f.prefix.size(); ++b) {
      EXPECT_EQ(f.prefix[b].exists, b % 2 == 1);
      EXPECT_FALSE(f.prefix[b].vars.empty());
    }
    std::multiset<int> quantified;
    for (const auto& b : f.prefix) quantified.insert(b.vars.begin(), b.vars.end());
    // Multiset equality means each of 1 to 10 is quantified exactly once: no free variable, no
    // repeat.
    EXPECT_EQ(quantified, (std::multiset<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(f.clauses.size(), 12u);
    for (const auto& c : f.clauses) {
      EXPECT_GE(c.size(), 2u);
      EXPECT_LE(c.size(), 4u);
      std::set<int> vars;
      for (int l : c) vars.insert(std::abs(l));
      EXPECT_EQ(vars.size(), c.size()) << "no repeats unless asked for";
    }

    // Sparse names: distinct, inside the range, header covers them.
    p.nameRange = 50;
    p.headerSlack = 3;
    p.freeVarProb = 1.0;
    f = generate(p, seed);
    std::set<int> names;
    for (const auto& c : f.clauses)
      for (int l : c) {
        EXPECT_LE(std::abs(l), 50);
        names.insert(std::abs(l));
      }
    EXPECT_LE(*names.rbegin() + 3, f.numVars);
    for (const auto& b : f.prefix) EXPECT_TRUE(b.vars.empty()) << "every variable free";

    // Numbered as the readers number them: by first appearance in the file.
    p.freeVarProb = 0.3, p.redeclareProb = 0.3, p.namesInFileOrder = true;
    f = generate(p, seed);
    int next = 0;
    std::set<int> seen;
    // The first time a variable is met it must be the next integer. Prefix entries are met before
    // clause literals, as in the file.
    auto meet = [&](int v) {
      if (seen.insert(v).second) {
        EXPECT_EQ(v, ++next) << describe(f);
      }
    };
    for (const auto& b : f.prefix)
      for (int v : b.vars) meet(v);
    for (const auto& c : f.clauses)
      for (int l : c) meet(std::abs(l));
  }
}

TEST(Generator, PlantedStructure) {
  GenParams p;
  // No random clauses, no alternation and no shuffling, so the planted clauses alone appear, in
  // their fixed order.
  p.numVars = 6, p.numClauses = 0, p.alternations = 0, p.firstExists = 1, p.shuffleClauses = false;
  p.andGates = 1;
  QbfFormula f = generate(p, 5);
  ASSERT_EQ(f.clauses.size(), 3u);
  // (-y a) (-y b) (y -a -b): y has the same truth as a & b on every assignment.
  int y = -f.clauses[0][0], a = f.clauses[0][1], b = f.clauses[1][1];
  EXPECT_EQ(f.clauses[1][0], -y);
  EXPECT_EQ(f.clauses[2], (std::vector<int>{y, -a, -b}));

  p.andGates = 0;
  p.xorTriples = 1;
  f = generate(p, 5);
  ASSERT_EQ(f.clauses.size(), 4u);
  std::set<int> vars;
  for (const auto& c : f.clauses)
    for (int l : c) vars.insert(std::abs(l));
  ASSERT_EQ(vars.size(), 3u);
  // Exactly the assignments of one parity satisfy all four clauses.
  std::vector<int> v(vars.begin(), vars.end());
  int satisfying[2] = {0, 0};
  // All 8 assignments of the three variables. Bit i holds the value of v[i], in ascending variable
  // order.
  for (int bits = 0; bits < 8; ++bits) {
    bool all = true;
    for (const auto& c : f.clauses) {
      bool sat = false;
      for (int l : c) {
        int i = static_cast<int>(std::find(v.begin(), v.end(), std::abs(l)) - v.begin());
        sat = sat || (((bits >> i) & 1) == (l > 0));
      }
      all = all && sat;
    }
    // Satisfying assignments are sorted by the parity of their set bits. Four assignments have
    // each parity, so a planted parity constraint fills one bucket with 4 and leaves the other at
    // 0.
    if (all) ++satisfying[__builtin_popcount(bits) & 1];
  }
  EXPECT_TRUE((satisfying[0] == 4 && satisfying[1] == 0) || (satisfying[0] == 0 && satisfying[1] == 4));
}

TEST(Formula, WriteAndReadBack) {
  GenParams p;
  p.numVars = 9, p.numClauses = 20, p.emptyBlockProb = 0.5, p.emptyClauseProb = 0.1, p.nameRange = 40,
  p.redeclareProb = 0.3;
  for (uint64_t seed = 1; seed <= 50; ++seed) {
    QbfFormula f = generate(p, seed);
    // Round trip through the text. The parameters add empty blocks, empty clauses, sparse names
    // and redeclarations.
    QbfFormula g = parseQdimacsOrFail(f.toQdimacs());
    EXPECT_EQ(g.toQdimacs(), f.toQdimacs());
  }
  QbfFormula f;
  std::string why;
  EXPECT_FALSE(parseQdimacs("p cnf 1 1\n1 x 0\n", f, &why));
  EXPECT_FALSE(parseQdimacs("e 1 0\n1 0\n", f, &why)) << "no header";
  // A list left open at the end of the text is closed there.
  ASSERT_TRUE(parseQdimacs("p cnf 2 1\ne 1 2 0\n1 -2", f, &why)) << why;
  // The trailing "1 -2" has no closing 0, yet it becomes the single clause.
  EXPECT_EQ(f.clauses, (std::vector<std::vector<int>>{{1, -2}}));
}

}  // namespace
}  // namespace test
}  // namespace vorn
