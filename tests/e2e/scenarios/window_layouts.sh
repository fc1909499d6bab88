# Every screen applied to a real main window puts each control where its plan
# says, also when a screen is shown again.
scenario() {
  local out
  out=$(probe layouts) || e2e_fail "layouts differ: $out"
  echo "$out"
}
