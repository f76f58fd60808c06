/*
 * Formats the headers of the error and warning reports printed to standard output, and stops the
 * program on a fatal error. QualifiedFunctionName turns a compiler's pretty function signature
 * into a qualified name: it cuts off the trailing template bindings, finds the parameter list,
 * scans back to where the name starts and puts the bound arguments in place of the template
 * parameter names. BeginError or BeginWarning opens a report and EndReport ends it.
 */
#include "Base/Common/Diagnostics.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Base/Common/Platform.h"

namespace TARV {
namespace Diagnostics {

namespace {

bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Splits "T = double; U = std::vector<int, std::allocator<int> >" into name/argument pairs.
std::vector<std::pair<std::string, std::string>> TemplateBindings(const std::string& with) {
  std::vector<std::pair<std::string, std::string>> bindings;
  size_t start = 0;
  int depth = 0;
  // Running one step past the end with a made-up ';' ends the last item without a special case, so
  // "T = double; U = int" yields (T, double) and (U, int).
  for (size_t i = 0; i <= with.size(); ++i) {
    const char c = i < with.size() ? with[i] : ';';
    if (c == '<' || c == '(' || c == '[') ++depth;
    if (c == '>' || c == ')' || c == ']') --depth;
    // A ';' inside brackets belongs to an argument; only one at depth zero ends an item, and items
    // without " = " are dropped.
    if (c == ';' && depth <= 0) {
      const std::string item = with.substr(start, i - start);
      const size_t eq = item.find(" = ");
      if (eq != std::string::npos) {
        size_t b = item.find_first_not_of(' ');
        bindings.emplace_back(item.substr(b, eq - b), item.substr(eq + 3));
      }
      start = i + 1;
    }
  }
  return bindings;
}

// Replaces whole identifiers that name template parameters.
std::string Substitute(const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& bindings) {
  if (bindings.empty()) return name;
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    // Only whole identifiers are replaced, so with T = double, "Matrix<T>::Tx" becomes
    // "Matrix<double>::Tx".
    if (IsIdentChar(name[i])) {
      size_t j = i;
      while (j < name.size() && IsIdentChar(name[j])) ++j;
      const std::string word = name.substr(i, j - i);
      bool replaced = false;
      for (const auto& b : bindings) {
        if (b.first == word) {
          out += b.second;
          replaced = true;
          break;
        }
      }
      if (!replaced) out += word;
      i = j;
    } else {
      out += name[i++];
    }
  }
  return out;
}

// Start of the qualified name that ends at `end`: scans back over identifiers, "::" and
// balanced template argument lists, stopping at a blank or '*'/'&' outside them.
size_t QualifiedNameStart(const std::string& s, size_t end) {
  int depth = 0;
  size_t i = end;
  while (i > 0) {
    const char c = s[i - 1];
    // Scanning backwards, '>' opens an argument list, so blanks and '*' inside "<int, 2>" do not
    // end the name.
    if (c == '>')
      ++depth;
    else if (c == '<')
      --depth;
    else if (depth == 0 && (c == ' ' || c == '*' || c == '&'))
      break;
    --i;
  }
  return i;
}

}  // namespace

std::string QualifiedFunctionName(const char* prettyFunction) {
  std::string sig(prettyFunction);
  std::vector<std::pair<std::string, std::string>> bindings;
  // GCC appends the template's bindings as " [with T = double]", clang as " [T = double]".
  const size_t open = sig.rfind(" [");
  if (open != std::string::npos && sig.back() == ']') {
    // For "void A<T>::f(T) [with T = double]" the bindings text is "T = double" and sig becomes
    // "void A<T>::f(T)".
    const size_t from = sig.compare(open, 7, " [with ") == 0 ? open + 7 : open + 2;
    bindings = TemplateBindings(sig.substr(from, sig.size() - from - 1));
    sig.erase(open);
  }

  // The parameter list is the last balanced "(...)"; qualifiers such as " const" follow it.
  size_t close = sig.rfind(')');
  if (close == std::string::npos) return Substitute(sig, bindings);
  int depth = 0;
  size_t parameters = close;
  // Counts down to zero without unsigned wraparound; matching depth finds the '(' that opens the
  // last balanced list, and parameters stays at close if none balances.
  for (size_t i = close + 1; i-- > 0;) {
    if (sig[i] == ')') ++depth;
    if (sig[i] == '(' && --depth == 0) {
      parameters = i;
      break;
    }
  }
  std::string head = sig.substr(0, parameters);

  std::string name;
  const size_t op = head.rfind("operator");
  // "operator" must stand as a whole word, so a name such as "my_operator" is not taken for one.
  const bool isOperator = op != std::string::npos &&
                          (op + 8 == head.size() || !IsIdentChar(head[op + 8])) &&
                          (op == 0 || !IsIdentChar(head[op - 1]));
  if (isOperator) {
    std::string symbol = head.substr(op + 8);
    if (symbol.empty() && sig.compare(parameters, 2, "()") == 0) symbol = "()";  // operator()
    if (!symbol.empty() && symbol[0] == ' ') symbol.erase(0, 1);
    // Scanning from "operator" keeps its class qualifier while blanks within a symbol such as
    // "new" cannot end the scan.
    const size_t start = QualifiedNameStart(head, op);
    name = head.substr(start, op - start) + "operator " + symbol;
  } else {
    // The scan stops at the blank after the return type, so "void TARV::X::f" gives "TARV::X::f".
    const size_t start = QualifiedNameStart(head, head.size());
    name = head.substr(start);
  }
  name = Substitute(name, bindings);
  // Clang leaves out template arguments equal to their defaults ("Matrix2x2<>"); its bindings
  // still name them.
  const size_t empty = name.find("<>");
  // With T = double, "Matrix2x2<>::f" becomes "Matrix2x2<double>::f"; every binding is joined with
  // ", " into the first "<>".
  if (empty != std::string::npos && !bindings.empty()) {
    std::string arguments;
    for (const auto& b : bindings) arguments += (arguments.empty() ? "" : ", ") + b.second;
    name.replace(empty, 2, "<" + arguments + ">");
  }
  return name;
}

void BeginError(const char* file, int line, const char* prettyFunction) {
  // Flushing first keeps earlier buffered output ahead of the report's header.
  std::cout.flush();
  std::cout << "Error in " << file << ":" << line << " : " << QualifiedFunctionName(prettyFunction)
            << "\n  ";
}

void BeginWarning(const char* file, int line) {
  std::cout.flush();
  std::cout << "Warning in " << file << ":" << line << " :\n\t  ";
}

void EndReport() {
  std::cout << "\n";
  std::cout.flush();
  std::cout.flush();
}

void Abort(const char* file, int line) {
  std::cout.flush();
  std::cerr.flush();
  std::ostringstream text;
  text << file << "(" << line << ") : aborting.";
  std::cerr << text.str() << "\n";
  std::cerr.flush();
  // The location also goes to the platform's debug output, and DebugBreak runs before the process
  // aborts.
  Platform::DebugOutput("\n" + text.str() + "\n");
  Platform::DebugBreak();
  std::abort();
}

}  // namespace Diagnostics
}  // namespace TARV
