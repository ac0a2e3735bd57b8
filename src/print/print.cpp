#include "print/print.h"

namespace tolu {

void print() {}

} // namespace tolu
