# Sourced: a private Wine prefix under build/, one persistent wineserver and
# an X display (Xvfb) for windows and boxes. wine_env_stop ends both.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINE=/usr/lib/wine/wine64
wine_env_display=""
wine_env_xvfb_pid=""

# Switches the following wine_env_start to 32-bit Wine and a 32-bit prefix
# of its own (build/wineprefix32), for the 32-bit suites.
wine_env_use_32bit() {
  export WINEPREFIX="$root/build/wineprefix32"
  export WINEARCH=win32
  export WINE=/usr/lib/wine/wine
}

wine_env_start() {
  if [ -z "${DISPLAY:-}" ] || [ "${QUORVANE_OWN_DISPLAY:-1}" = 1 ]; then
    # Xvfb picks a free display itself and writes its number to the pipe.
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    wine_env_xvfb_pid=$!
    read -r -t 20 wine_env_display <"$fifo" || true
    rm -f "$fifo"
    export DISPLAY=":${wine_env_display}"
  fi
  mkdir -p "$WINEPREFIX"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Preparing the Wine prefix (first run only)..."
    "$WINE" wineboot -i >/dev/null 2>&1 || true
  fi
  # Wine gives a folder the volume serial of the drive whose root lies
  # nearest above it, and each process learns of a drive letter made or
  # taken away only once a second: while a test shows a folder as a drive,
  # the serial of everything below it changes under a running program.
  # Windows gives a substituted drive its volume's serial; so here C: takes
  # the serial Wine derives for R: (the letter the property checks show
  # folders of C: as), and every folder on C: keeps one serial whatever
  # that letter stands for. The mount manager reads it as it starts.
  local serial="$WINEPREFIX/drive_c/.windows-serial"
  if [ -d "$WINEPREFIX/drive_c" ] && [ "$(cat "$serial" 2>/dev/null)" != 52000000 ]; then
    echo 52000000 >"$serial"
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
  fi
  /usr/lib/wine/wineserver -p >/dev/null 2>&1 || true
  # A crashing program gets Wine's debugger, which prints the backtrace and
  # then shows a crash dialog that waits for a click until the runner's
  # time-out: without the dialog the program ends at once with its
  # exception code.
  "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 </dev/null || true
  # Start Wine's background services now, with their output going nowhere:
  # started by a test, they would inherit the runner's output pipe and
  # keep it open after the test ended.
  "$WINE" wineboot >/dev/null 2>&1 </dev/null || true
}

wine_env_stop() {
  /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  [ -n "$wine_env_xvfb_pid" ] && kill "$wine_env_xvfb_pid" 2>/dev/null || true
}
