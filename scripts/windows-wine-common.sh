# Sourced by scripts/windows-sdk-run.sh and scripts/windows-demo.sh: the
# program put where a booth has it, in a Wine prefix of the run's own with a
# simulated controller board on COM3, and the cleanup that ends what the run
# started. Not a program of its own.
#
#   wine_prefix LOADER PREFIX        use PREFIX (made when missing) for LOADER
#   board_on_com3 LOADER TOOLS JOURNAL LISTING
#                                    a board acknowledging on COM3 (sulo_sim_boards
#                                    of the Linux tools folder TOOLS), its packets
#                                    in JOURNAL
#   booth_folder LOADER SAVE_FOLDER  C:\Sulo emptied, with the shipped
#                                    configuration saving into SAVE_FOLDER; sets
#                                    $booth and $pictures (Linux paths)
#
# The caller sets sulo_pid when it starts the program, so that the cleanup
# ends it. LOADER is wine64 for a 64-bit prefix (once wine32 is installed
# plain wine is the 32-bit loader), /usr/lib/wine/wine for a 32-bit one.

board_pid=""
sulo_pid=""
wine_run_cleanup() {
  if [ -n "$sulo_pid" ]; then kill "$sulo_pid" 2> /dev/null || true; fi
  if [ -n "$board_pid" ]; then kill "$board_pid" 2> /dev/null || true; fi
  wineserver --kill > /dev/null 2>&1 || true
}
trap wine_run_cleanup EXIT
trap 'exit 143' TERM INT

wine_prefix() {
  local loader=$1
  export WINEPREFIX=$2
  export WINEDEBUG=-all
  # No Mono or Gecko installer prompts, and no debugger for a program that
  # crashes: it ends at once instead of waiting for one.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$loader" wineboot --init > /dev/null 2>&1
    wineserver --wait
  fi
}

board_on_com3() {
  local loader=$1 tools=$2 journal=$3 listing=$4 device=""
  rm -f "$journal" "$listing"
  "$tools/src/simulator/board/sulo_sim_boards" "$journal" COM3=ack > "$listing" &
  board_pid=$!
  for _ in $(seq 100); do grep -q '^ready$' "$listing" 2> /dev/null && break; sleep 0.1; done
  read -r _ device < "$listing" || true
  "$loader" reg add 'HKLM\Software\Wine\Ports' /v COM3 /t REG_SZ /d "$device" /f > /dev/null 2>&1
  # The port devices are made when the prefix starts.
  wineserver --kill > /dev/null 2>&1 || true
  wineserver --wait > /dev/null 2>&1 || true
}

booth_folder() {
  local loader=$1 save=$2
  booth=$("$loader" winepath -u 'C:\Sulo' 2> /dev/null)
  pictures=$("$loader" winepath -u "$save" 2> /dev/null)
  rm -rf "$booth" "$pictures"
  mkdir -p "$booth"
  sed "s/^SaveLocation=.*/SaveLocation=${save//\\/\\\\}/" resources/default.configuration > "$booth/sulo.configuration"
}
