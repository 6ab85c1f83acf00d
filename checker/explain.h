// The explanation of one line from what the store found in it.
#ifndef KESMOR_CHECKER_EXPLAIN_H
#define KESMOR_CHECKER_EXPLAIN_H

#include <string>
#include <vector>

#include "lines.h"
#include "occurrences.h"
#include "report.h"

namespace kesmor_ini
{

struct LineContext {
    const std::string &text;    // the whole text as the store holds it
    const TextLine &line;       // the line within it
    std::vector<Occurrence> in; // the store's occurrences inside the line
    const int *first_line;      // per entry: the line the module reads it from, 0 if none
};

std::vector<Finding> explain_line(const LineContext &c);

} // namespace kesmor_ini

#endif
