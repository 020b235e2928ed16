# The Wine proofs' tally: each check says PASS or FAIL, and the script
# exits with the count of failures it gathered. Sourced by the proofs.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "PASS: $*"; }
# A Linux path as Wine's Z: drive shows it to a Windows program.
windows_path() { echo "Z:$(tr / '\\' <<<"$1")"; }
