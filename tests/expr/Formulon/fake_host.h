#pragma once
// A host for the engine's callbacks: tables the tests fill per case, and a
// log of the parameters the engine asked about.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formulon.h"

struct FakeHost {
  std::map<int, std::string> values;                     // Value(n) texts
  std::map<int, int> indices;                            // Index(n)
  std::map<int, int> itemData;                           // GetCurSelItemData(n)
  std::map<int, std::string> results;                    // Result(n) texts
  std::map<int, std::pair<std::vector<double>, std::vector<double>>> lagrange;
  std::map<int, int> lagrangeCounts;                     // overrides the table size
  std::map<int, std::vector<unsigned char>> crc;
  std::vector<unsigned char> registers;
  std::map<int, bool> enabled;
  std::vector<int> asked;                                // every n a callback received
  std::vector<int> bchDecodeBytes;

  // Registers every callback with the engine and starts from empty tables.
  static FakeHost& Install();
};

// One evaluation through the exports.
struct Outcome {
  bool ok;
  _expr record;
  std::string error;
};
Outcome Evaluate(const char* formula);
Outcome Reverse(const char* formula, const char* value, int index);

// One row of a table of formulas and what they must give.
enum class Want { Int, Float, String, Failure };
struct Row {
  const char* name;
  const char* formula;
  Want want;
  long long i = 0;
  double f = 0;
  const char* text = nullptr;  // the record's text, when it matters
  const char* error = "";      // the failure, or the diagnostic left by a success
};
void ExpectOutcome(const Row& row, const Outcome& outcome);
std::string RowName(const Row& row);
