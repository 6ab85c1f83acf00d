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
            if (l.number == s.line && f.key == s.key &&
                f.message.find(std::to_string(s.value)) != std::string::npos)
                return true;
    return false;
}

} // namespace kesmor_ini

#endif
