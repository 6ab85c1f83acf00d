# Instruction counts (Ir) of one callgrind dump, split by object file:
#   self <Ir> <object>          instructions executed in the object's code
#   call <Ir> <from> -> <to>    instructions of calls from one object into
#                               another, with everything those calls ran
#   fn <Ir> <object> <function> instructions executed in one function
#   total <Ir>
# Names in the dump are compressed: "(n) name" defines n, "(n)" refers to
# it; objects share one table between ob= and cob=, functions between fn=
# and cfn=.
function name_of(s, table,   id, rest) {
    if (match(s, /^\([0-9]+\)/)) {
        id = substr(s, 2, RLENGTH - 2)
        rest = substr(s, RLENGTH + 2)
        if (rest != "")
            names[table, id] = rest
        return names[table, id]
    }
    return s
}
/^ob=/ { ob = name_of(substr($0, 4), "ob"); cob = ob; next }
/^cob=/ { cob = name_of(substr($0, 5), "ob"); next }
/^fn=/ { fn = name_of(substr($0, 4), "fn"); next }
/^cfn=/ { name_of(substr($0, 5), "fn"); next }
/^calls=/ { in_call = 1; next }
/^[0-9+*-]/ {
    if (in_call) {
        if (cob != ob)
            calls[ob " -> " cob] += $2
        in_call = 0
        cob = ob
        next
    }
    self[ob] += $2
    fns[ob " " fn] += $2
    total += $2
    next
}
END {
    for (o in self)
        printf "self %d %s\n", self[o], o
    for (c in calls)
        printf "call %d %s\n", calls[c], c
    for (f in fns)
        printf "fn %d %s\n", fns[f], f
    printf "total %d\n", total
}
