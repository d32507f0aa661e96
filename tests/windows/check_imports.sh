#!/usr/bin/env bash
# Fails unless each Windows program imports only DLLs that come with Windows itself, so
# that it runs as a single file without any runtime installed next to it, and of those only
# ones the loader always takes from the system folder (KnownDLLs) and that bring in nothing
# from the program's folder: a program started from Downloads must not pick up a DLL lying
# there before it runs. The dialog loads the chooser's and the drop's DLLs itself, after
# confining the search (comdlg32 and shell32 bring in shcore and compstui by the usual
# search, which takes them from the program's folder under Wine).
#   check_imports.sh OBJDUMP EXPECTED_MAGIC PROGRAM...
set -u
objdump=$1
magic=$2
shift 2
allowed=' kernel32.dll user32.dll gdi32.dll advapi32.dll msvcrt.dll '
status=0
for program in "$@"; do
  headers=$("$objdump" -p "$program") || { echo "$program: cannot read"; status=1; continue; }
  format=$(awk '/^Magic/ {print $2}' <<<"$headers")
  if [ "$format" != "$magic" ]; then
    echo "$program: optional header magic $format, expected $magic"
    status=1
  fi
  dlls=$(awk '/DLL Name:/ {print tolower($3)}' <<<"$headers" | sort -u)
  for dll in $dlls; do
    case $allowed in
      *" $dll "*) ;;
      *) echo "$program imports $dll, which is not a DLL it may import"; status=1 ;;
    esac
  done
  echo "$program ($format) imports: $(echo $dlls)"
done
exit $status
