# Sourced by the Windows test scripts: a Wine prefix of the build folder's
# own, a display for the window, and virtual modems behind the prefix's COM
# ports. Everything started here ends with wine_cleanup (set as an EXIT trap
# by wine_setup).
#   wine_setup DIR [services]  the prefix DIR/wineprefix, made once; with
#                              "services", one Wine server for the whole run
#                              and Wine's own services started at once
#   wine_display               Xvfb on a free display, exported as DISPLAY
#   wine_modem N [options...]  kalvoran-modemsim behind COMN, until cleanup
#   wine_unplug N              ends that modem and removes the COM link
# KALVORAN_MODEMSIM names the Linux virtual modem (built by the caller).

# Debian's wine64 package has no launcher on PATH: its loader is here.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
declare -A wine_modem_pids=()
wine_xvfb_pid=

wine_setup() {
  mkdir -p "$1"
  export WINEPREFIX=$(cd "$1" && pwd)/wineprefix WINEARCH=win64 WINEDEBUG=-all
  # No Mono or Gecko installer dialogs; Wine's default locale, English (US).
  export WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C KALVORAN_WINE=$wine
  trap wine_cleanup EXIT
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Creating the Wine prefix $WINEPREFIX"
    (unset DISPLAY; timeout 300 "$wine" wineboot --init </dev/null >/dev/null 2>&1)
    timeout 120 "$wineserver" -w || true
  fi
  # Windows' own fonts are not here: Liberation stands in for them, as
  # fontconfig does on Linux, so Qt finds the faces the window asks for.
  local fonts=$WINEPREFIX/kalvoran-fonts.reg
  if [ ! -f "$fonts" ]; then
    printf '%s\r\n' 'REGEDIT4' '' '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
      '"Arial"="Liberation Sans"' '"MS Sans Serif"="Liberation Sans"' '"MS Shell Dlg"="Liberation Sans"' \
      '"MS Shell Dlg 2"="Liberation Sans"' '"Tahoma"="Liberation Sans"' '"Segoe UI"="Liberation Sans"' \
      '"Courier New"="Liberation Mono"' >"$fonts.new"
    (unset DISPLAY; timeout 120 "$wine" regedit /S "Z:$(tr / '\\' <<<"$fonts.new")" </dev/null)
    timeout 120 "$wineserver" -w || true
    mv "$fonts.new" "$fonts"
  fi
  # Started by a test instead, Wine's services would keep that test's
  # output open and its runner waiting. A server that stays has no end to
  # wait for, so a caller that waits for the prefix's programs to end
  # (wineserver -w) leaves this out.
  if [ "${2:-}" = services ]; then
    "$wineserver" -p </dev/null >/dev/null 2>&1 || true
    (unset DISPLAY; timeout 120 "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1) || true
  fi
}

wine_display() {
  local n
  for n in $(seq 90 130); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    wine_xvfb_pid=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      xdpyinfo >/dev/null 2>&1 && return 0
      sleep 0.1
    done
    echo "wine-env: Xvfb on :$n did not start" >&2
    return 1
  done
  echo "wine-env: no free display" >&2
  return 1
}

wine_modem() {
  local n=$1; shift
  local link=$WINEPREFIX/dosdevices/com$n ready
  ready=$(mktemp)
  "$KALVORAN_MODEMSIM" --link "$link" "$@" </dev/null >"$ready" 2>&1 &
  wine_modem_pids[$n]=$!
  for _ in $(seq 100); do
    grep -q '^READY' "$ready" && { rm -f "$ready"; return 0; }
    sleep 0.05
  done
  echo "wine-env: the virtual modem for COM$n did not start: $(cat "$ready")" >&2
  rm -f "$ready"
  return 1
}

wine_unplug() {
  local pid=${wine_modem_pids[$1]:-}
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset "wine_modem_pids[$1]"
  fi
  rm -f "$WINEPREFIX/dosdevices/com$1"
}

wine_cleanup() {
  local n
  for n in "${!wine_modem_pids[@]}"; do wine_unplug "$n"; done
  [ -n "${WINEPREFIX:-}" ] && "$wineserver" -k >/dev/null 2>&1 || true
  if [ -n "$wine_xvfb_pid" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=
  fi
}
