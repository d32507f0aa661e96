#!/bin/sh
# Prints the project's version, the one of project() in CMakeLists.txt, for what is made
# without CMake: the web page and the dialog's screenshot.
version=$(sed -n 's/^project([A-Za-z_]* VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
[ -n "$version" ] || { echo "project_version.sh: no version in CMakeLists.txt's project()" >&2; exit 1; }
echo "$version"
