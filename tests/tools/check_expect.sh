# Sourced by the checks' own tests: runs $check on $work/tree and counts in
# $failures a run that passes or fails against what was wanted, or whose
# report does not name the given text.
expect() { # pass|fail what [text the report must hold]
  local want=$1 what=$2 text=${3:-} out rc
  out=$(bash "$check" "$work/tree" 2>&1)
  rc=$?
  if { [ "$want" = pass ] && [ $rc -ne 0 ]; } || { [ "$want" = fail ] && [ $rc -eq 0 ]; }; then
    echo "FAIL: $what: expected to $want, exit $rc:"
    echo "$out"
    failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL: $what: the report does not name '$text':"
    echo "$out"
    failures=$((failures + 1))
  fi
}
