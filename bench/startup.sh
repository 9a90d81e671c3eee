#!/usr/bin/env bash
# Start-up time against a bare web view: launches of the program (until "Veltrane: frontend
# ready" on standard error, the page asking for the pending path) alternate with launches of a
# minimal WebKitGTK program built here (one window, one web view loading a tiny inline page,
# until its load finishes), under one virtual display. Prints both medians and the ratio.
# Usage: bench/startup.sh [BUILD_TREE] [PAIRS]   (goal: ratio at most 1.0)
set -euo pipefail
tree=${1:-build-release}
pairs=${2:-15}
exe="$tree/app/native/veltrane"
if [ ! -x "$exe" ]; then
    echo "startup: $exe is not built" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrane-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT

cat > "$work/minimal.c" <<'C'
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED) {
        fputs("minimal: load finished\n", stderr);
        fflush(stderr);
    }
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1360, 880);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), NULL);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                              "<!doctype html><title>minimal</title><p>A bare web view.</p>", NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
C
# shellcheck disable=SC2046
cc -O2 -o "$work/minimal" "$work/minimal.c" $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)

export VELTRANE_BENCH_EXE VELTRANE_BENCH_MINIMAL VELTRANE_BENCH_PAIRS VELTRANE_BENCH_HOME
VELTRANE_BENCH_EXE=$(cd "$(dirname "$exe")" && pwd)/veltrane
VELTRANE_BENCH_MINIMAL=$work/minimal
VELTRANE_BENCH_PAIRS=$pairs
VELTRANE_BENCH_HOME=$work/home
exec xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- python3 - <<'PY'
import os, select, statistics, subprocess, time

home = os.environ["VELTRANE_BENCH_HOME"]
env = dict(os.environ, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
           XDG_CACHE_HOME=f"{home}/cache", ASAN_OPTIONS="detect_leaks=0")
programs = {
    "veltrane": ([os.environ["VELTRANE_BENCH_EXE"]], "Veltrane: frontend ready"),
    "minimal": ([os.environ["VELTRANE_BENCH_MINIMAL"]], "minimal: load finished"),
}


# A launch that is not ready by then is ended, so one stuck web view cannot hold the run (its
# helper processes may keep the pipe open after it has gone, so the pipe is never read blind).
LAUNCH_LIMIT_S = 30


def launch(name):
    command, ready = programs[name]
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    pending = b""
    try:
        while (left := started + LAUNCH_LIMIT_S - time.monotonic()) > 0:
            if not select.select([process.stderr], [], [], left)[0]:
                break
            chunk = os.read(process.stderr.fileno(), 65536)
            if not chunk:
                raise SystemExit(f"startup: {name} ended with {process.wait()} before it was ready")
            *lines, pending = (pending + chunk).split(b"\n")
            if any(line.decode(errors="replace") == ready for line in lines):
                return time.monotonic() - started
        raise SystemExit(f"startup: {name} was not ready within {LAUNCH_LIMIT_S} s")
    finally:
        process.kill()
        process.wait()


# One unmeasured pair fills the caches both programs share (fonts, the web process's own).
launch("minimal")
launch("veltrane")
times = {"veltrane": [], "minimal": []}
for pair in range(int(os.environ["VELTRANE_BENCH_PAIRS"])):
    # Alternating which goes first keeps a slow moment of the machine from favouring one.
    order = ("minimal", "veltrane") if pair % 2 == 0 else ("veltrane", "minimal")
    for name in order:
        times[name].append(launch(name))
ours, bare = statistics.median(times["veltrane"]), statistics.median(times["minimal"])
paired = statistics.median(a / b for a, b in zip(times["veltrane"], times["minimal"]))
print(f"startup over {len(times['veltrane'])} paired launches: veltrane to frontend ready "
      f"median {ours:.3f} s, minimal web view to load finished median {bare:.3f} s")
print(f"startup ratio veltrane / minimal: {paired:.2f} (median of the pairs; "
      f"{ours / bare:.2f} of the medians; goal at most 1.00)")
PY
