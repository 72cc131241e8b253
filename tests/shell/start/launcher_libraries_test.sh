#!/bin/sh
# Which shared libraries the launcher loads in a headless run, as the dynamic
# loader itself reports them: LD_DEBUG=files names every library mapped at
# start and every one opened later. Drawing in software loads no GL library
# (so no GL context can exist either) and none of the libraries of the
# window, the web view or the movie player, which the run does not use. The
# same run on GL must name the GL libraries, which shows that libraries
# opened after start are seen.
# Usage: launcher_libraries_test.sh LAUNCHER
launcher=$1
[ -x "$launcher" ] || { echo "no launcher at '$launcher'"; exit 2; }
status=0

# Prints the file names of the libraries one headless run loads.
loaded() {
    home=$(mktemp -d) || exit 2
    LD_DEBUG=files LD_DEBUG_OUTPUT="$home/loader" \
        "$launcher" --headless --device "$1" --home "$home" --frames 120 \
            --script-time-ms 600000 >/dev/null
    code=$?
    if [ $code -ne 0 ]; then
        echo "the launcher on $1 failed with $code" >&2
        rm -rf "$home"
        exit 1
    fi
    sed -n 's/.*file=\([^ ;]*\).*/\1/p' "$home"/loader.* | sed 's,.*/,,' | sort -u
    rm -rf "$home"
}

soft=$(loaded soft) || exit 1
unwanted=$(printf '%s\n' "$soft" |
    grep -E '^(libEGL|libGLES|libGL\.|libGLX|libGLdispatch|libgbm|libglapi|libWPE|libwpe|libgst|libSDL2)|_dri\.so')
if [ -n "$unwanted" ]; then
    echo "the software run loaded:"
    printf '  %s\n' $unwanted
    status=1
fi

gl=$(loaded gl) || exit 1
for needed in libEGL.so.1 libGLESv1_CM.so.1; do
    if ! printf '%s\n' "$gl" | grep -qx "$needed"; then
        echo "the GL run did not report loading $needed"
        status=1
    fi
done
exit $status
