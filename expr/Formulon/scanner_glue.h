#ifndef FORMULON_SCANNER_GLUE_H
#define FORMULON_SCANNER_GLUE_H

#include <cstddef>
#include <stdexcept>

#include "formulon.h"

namespace formulon {

class CEvaluation;

// A fault inside the generated scanner (it cannot go on). It never leaves
// the engine: the evaluation that met it fails with a message.
class CScannerFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The generated scanner behind a small facade, so that nothing else sees
// its types.
namespace scanner {
[[noreturn]] void Fatal(const char* message);
void* Create(CEvaluation* evaluation);
void Destroy(void* scanner);
// Scans `base` in place; its last two bytes must be NUL.
void Read(void* scanner, char* base, std::size_t size);
// The next token with its value; 0 at the end of the input.
int Next(void* scanner, _expr* value);
}  // namespace scanner

}  // namespace formulon

#endif
