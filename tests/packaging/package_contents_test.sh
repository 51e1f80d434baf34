#!/bin/sh
# scripts/package builds the target package_contents alone: it must reach
# every program the packages install and no test.
#   package_contents_test.sh NINJA BUILD_DIR
set -eu
inputs=$("$1" -C "$2" -t inputs package_contents)
for program in app/main.cpp app/cli/main.cpp emulators/writer/main.cpp emulators/evboard/main.cpp \
  tools/cli_manpage/main.cpp; do
  echo "$inputs" | grep -q "/$program\$" || { echo "FAILED: package_contents does not build $program"; exit 1; }
done
if echo "$inputs" | grep -E '(^|/)tests/'; then
  echo "FAILED: package_contents builds the tests above"
  exit 1
fi
echo "package_contents builds the programs and no test"
