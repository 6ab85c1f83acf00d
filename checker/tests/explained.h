// The agreement check shared by the checker's tests and its fuzz target:
// the line a setting comes from says which setting it sets and to what.
#ifndef KESMOR_CHECKER_TESTS_EXPLAINED_H
#define KESMOR_CHECKER_TESTS_EXPLAINED_H

#include <string>

#include "report.h"

namespace kesmor_ini
{

inline bool explained(const Report &r, const Setting &s)
{
    for (const Line &l : r.lines)
        for (const Finding &f : l.findings)
            if (f.line == s.line && l.number == s.line && f.key == s.key && f.reads &&
                f.value == s.value)
                return true;
    return false;
}

} // namespace kesmor_ini

#endif
