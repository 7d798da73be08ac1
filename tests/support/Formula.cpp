/*
 * Converts between a QbfFormula and QDIMACS text for tests. toQdimacs writes a header, then one
 * line per quantifier block, then the clauses, each list ending in 0. parseQdimacs runs a small
 * tokenizer over the text: lines starting with 'c', 'p', 'e' or 'a' are handled by kind, and
 * anything else is read as a clause. parseQdimacsOrFail wraps it and records a test failure with
 * the reason.
 */
#include "support/Formula.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <unordered_set>

namespace vorn {
namespace test {

namespace {

// An empty list still gets its terminator, so {} becomes "0\n" and {3, -1} becomes "3 -1 0\n".
void appendList(std::string& out, const std::vector<int>& list) {
  for (int v : list) {
    out += std::to_string(v);
    out += ' ';
  }
  out += "0\n";
}

}  // namespace

std::string QbfFormula::toQdimacs() const {
  // The clause count is taken from the vector, while numVars is written as stored even if literals
  // use larger variables.
  std::string out = "p cnf " + std::to_string(numVars) + " " + std::to_string(clauses.size()) + "\n";
  for (const QBlock& b : prefix) {
    out += b.exists ? "e " : "a ";
    appendList(out, b.vars);
  }
  for (const auto& c : clauses) appendList(out, c);
  return out;
}

int QbfFormula::maxVar() const {
  // Starts from the declared count, so numVars 3 with a clause {-5} gives 5, and an empty formula
  // gives numVars.
  int m = numVars;
  for (const QBlock& b : prefix)
    for (int v : b.vars) m = std::max(m, std::abs(v));
  for (const auto& c : clauses)
    for (int l : c) m = std::max(m, std::abs(l));
  return m;
}

bool parseQdimacs(const std::string& text, QbfFormula& out, std::string* error) {
  // On failure, out keeps whatever was read before the error, not a default formula.
  out = QbfFormula();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto skipSpace = [&] {
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  auto readToken = [&] {
    skipSpace();
    std::size_t b = i;
    while (i < n && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return text.substr(b, i - b);
  };
  auto toInt = [&](const std::string& tok, long long& v) {
    if (tok.empty()) return false;
    char* end = nullptr;
    v = std::strtoll(tok.c_str(), &end, 10);
    // The whole token must be digits with an optional sign: "12x" leaves end on 'x' and is
    // rejected.
    return *end == '\0';
  };
  // Reads integers up to 0 or the end of the text.
  auto readList = [&](std::vector<int>& list) {
    for (;;) {
      std::string tok = readToken();
      // An empty token means the text ran out, so a last list without its 0 is still accepted.
      if (tok.empty()) return true;
      long long v;
      if (!toInt(tok, v)) return fail("not an integer: \"" + tok + "\"");
      if (v == 0) return true;
      list.push_back(static_cast<int>(v));
    }
  };

  std::unordered_set<int> metInClause;
  bool haveHeader = false;
  for (;;) {
    skipSpace();
    if (i >= n) break;
    char c = text[i];
    if (c == 'c') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    if (c == 'p') {
      std::string p = readToken(), cnf = readToken(), vars = readToken(), cls = readToken();
      long long v, k;
      if (p != "p" || cnf != "cnf" || !toInt(vars, v) || !toInt(cls, k)) return fail("bad header");
      if (haveHeader) return fail("second header");
      haveHeader = true;
      out.numVars = static_cast<int>(v);
      continue;
    }
    if (c == 'e' || c == 'a') {
      std::string letter = readToken();
      // A token such as "ex" starts with 'e' but is rejected rather than read as a clause.
      if (letter != "e" && letter != "a") return fail("bad quantifier token \"" + letter + "\"");
      QBlock block;
      block.exists = letter == "e";
      std::vector<int> entries;
      if (!readList(entries)) return false;
      for (int v : entries) {
        // Variables are recorded by absolute value from clauses, so "1 2 0" followed by "e -2 0"
        // fails on -2? No: it fails only on 2 or -2 as quantified entries matching a used
        // variable, e.g. "e 2 0" after "1 -2 0".
        if (metInClause.count(v))
          return fail("variable " + std::to_string(v) + " is quantified after a clause that uses it");
        block.vars.push_back(v);
      }
      out.prefix.push_back(std::move(block));
      continue;
    }
    // Any other first character starts a clause, so a stray word like "x 0" fails as "not an
    // integer".
    std::vector<int> clause;
    if (!readList(clause)) return false;
    for (int l : clause) metInClause.insert(std::abs(l));
    out.clauses.push_back(std::move(clause));
  }
  // Text that is empty or only comments reaches here and fails.
  if (!haveHeader) return fail("no header");
  return true;
}

QbfFormula parseQdimacsOrFail(const std::string& text) {
  QbfFormula f;
  std::string why;
  // Only the first 2000 characters of the text go into the failure message, to keep large inputs
  // readable.
  EXPECT_TRUE(parseQdimacs(text, f, &why)) << why << "\n--- text ---\n" << text.substr(0, 2000);
  return f;
}

}  // namespace test
}  // namespace vorn
