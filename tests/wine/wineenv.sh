# Sourced (sh) with BUILD set to the Windows build directory: Wine for the Windows programs,
# with a prefix of its own under the build directory (never the user's ~/.wine), no debug
# chatter, no Mono or Gecko installers, and no display (the programs run on the offscreen
# platform). The prefix is made once, bounded in time so that a hung Wine cannot hang a build.
WINE=${WINE:-/usr/lib/wine/wine64}
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEPREFIX="$BUILD/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 300 "$WINE" wineboot -i >/dev/null 2>&1 || true
    timeout 60 "$WINESERVER" -w || true
fi

# Wine hands a Windows program no QT_* variable of the environment (those are the Linux Qt's);
# it hands on WINEQT_* under the name without WINE. Called once the QT_* variables are set.
wineQtEnvironment() {
    for variable in $(env | sed -n 's/^\(QT_[A-Za-z0-9_]*\)=.*/\1/p'); do
        eval "export WINE$variable=\"\$$variable\""
    done
}
