#!/usr/bin/env bash
# Fails unless each Windows program imports only DLLs that come with Windows itself, so
# that it runs as a single file without any runtime installed next to it, and of those only
# ones the loader always takes from the system folder (KnownDLLs) and that bring in nothing
# from the program's folder: a program started from Downloads must not pick up a DLL lying
# there before it runs. The dialog loads the chooser's and the drop's DLLs itself, after
# confining the search (comdlg32 and shell32 bring in shcore and compstui by the usual
# search, which takes them from the program's folder under Wine).
#   check_imports.sh OBJDUMP EXPECTED_MAGIC PROGRAM...
source "$(dirname "$0")/../lib/test_lib.sh"
objdump=$1
magic=$2
shift 2
allowed=' kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll '
for program in "$@"; do
  begin_case "$program"
  headers=$("$objdump" -p "$program") || { fail "cannot read it"; continue; }
  format=$(awk '/^Magic/ {print $2}' <<<"$headers")
  [ "$format" = "$magic" ] || fail "optional header magic $format, expected $magic"
  dlls=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort -u)
  for dll in $dlls; do
    case $allowed in
      *" $dll "*) ;;
      *) fail "imports $dll, which is not a DLL it may import" ;;
    esac
  done
  echo "$program ($format) imports: $(echo $dlls)"
done
finish
