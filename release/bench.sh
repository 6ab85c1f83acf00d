#!/bin/bash
# Generator of the BENCHMARKS.md section "release": the size of the
# released (stripped) kesmor.tap beside the built one, and what its bytes
# are, by section. Prints markdown.
#   release/bench.sh [mips build folder]    default: build/mips
set -euo pipefail
# --help prints the comment above and does nothing else.
. "$(dirname "$0")/../scripts/lib/help.sh"

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/mips}
built=$build/src/kesmor.tap
released=$build/release/kesmor.tap
for f in "$built" "$released"; do
    [ -f "$f" ] || { echo "bench release: no $f (cmake --build --preset mips)" >&2; exit 1; }
done
readelf=mipsel-linux-gnu-readelf

# sections <file>: "name type size" of every section that takes file bytes.
sections() {
    "$readelf" -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] //p' |
        awk '$1 != "NULL" && $2 != "NOBITS" { print $1, $2, $5 }'
}

# sections_at <file> <name>: "address size" of the named section.
sections_at() {
    "$readelf" -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] //p' | awk -v n="$2" '$1 == n { print $3, $5 }'
}

# group <section name>: what a section is for.
group() {
    case $1 in
    .text | .MIPS.stubs) echo "code" ;;
    .rodata) echo "read-only data (texts, tables)" ;;
    ._tap_*) echo "the six identity sections" ;;
    .dynamic | .hash | .dynsym | .dynstr | .rel.dyn | .got) echo "dynamic linking: symbols, relocations, GOT" ;;
    .data | .data.rel.ro) echo "initialised data (settings table)" ;;
    .MIPS.abiflags | .reginfo | .note.*) echo "ABI flags, register info, build-id note" ;;
    .symtab | .strtab) echo "symbol table and its strings" ;;
    .comment | .pdr | .gnu.attributes | .mdebug.abi32) echo "compiler notes, procedure descriptors, ABI markers" ;;
    .shstrtab) echo "section names" ;;
    *) echo "other: $1" ;;
    esac
}

# table <file>: bytes per group; the rest is headers and alignment.
declare -A bytes
table() {
    local file=$1 column=$2 name size sum=0
    while read -r name _ size; do
        size=$((16#$size))
        g=$(group "$name")
        bytes[$g,$column]=$(( ${bytes[$g,$column]:-0} + size ))
        sum=$((sum + size))
    done < <(sections "$file")
    bytes["ELF header, program and section headers, alignment",$column]=$(( $(stat -c %s "$file") - sum ))
}
table "$built" built
table "$released" released

# The module's read-only data lies in its code's section, after the code
# (cmake/module.cmake): the code ends where the built module's last
# function ends (its symbol table says where), and the rest of the section
# counts as read-only data in both columns, whose sections are the same.
code_end=0
while read -r value size type ndx; do
    if [ "$type" != FUNC ] || [ "$ndx" = UND ]; then
        continue
    fi
    end=$((16#$value + size))
    if [ "$end" -gt "$code_end" ]; then
        code_end=$end
    fi
done < <("$readelf" -sW "$built" | awk 'NF >= 8 { print $2, $3, $4, $7 }')
read -r text_address text_size < <(sections_at "$built" .text)
rest=$((16#$text_address + 16#$text_size - code_end))
if [ "$code_end" -gt 0 ] && [ "$rest" -gt 0 ]; then
    for column in built released; do
        bytes["code",$column]=$(( ${bytes["code",$column]} - rest ))
        g="read-only data (texts, tables)"
        bytes[$g,$column]=$(( ${bytes[$g,$column]:-0} + rest ))
    done
fi

echo "| | built \`kesmor.tap\` | released (stripped) \`kesmor.tap\` |"
echo "|---|---:|---:|"
printf '| **file size** | **%d** | **%d** |\n' "$(stat -c %s "$built")" "$(stat -c %s "$released")"
for g in "code" "read-only data (texts, tables)" "initialised data (settings table)" \
         "the six identity sections" "dynamic linking: symbols, relocations, GOT" \
         "ABI flags, register info, build-id note" "section names" \
         "ELF header, program and section headers, alignment" \
         "symbol table and its strings" "compiler notes, procedure descriptors, ABI markers"; do
    printf '| %s | %d | %d |\n' "$g" "${bytes[$g,built]:-0}" "${bytes[$g,released]:-0}"
done
for key in "${!bytes[@]}"; do
    case $key in other:*,released) printf '| %s | | %d |\n' "${key%,released}" "${bytes[$key]}" ;; esac
done
