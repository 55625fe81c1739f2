#!/usr/bin/env bash
# Checks the includes of the product's sources against the layering of its folders and prints
# each include that breaks a rule as FILE:LINE, then the count by rule.
#
#   bash tools/check_layers.sh [--strict]
#
# With --strict it exits 1 when any include breaks a rule (else always 0).
#
# Folders, bottom to top: platform/, core/, detection/, sources/, results/, search/, settings/,
# insight/, app/; inside platform/: base/, os/, files/, event/, criteria/, its own files
# (event_platform.h), formats/, offline/, windows/, then select_platform.cpp. The rules, each
# include counted under the first it breaks:
#   evtx            the .evtx decoder (platform/formats/evtx/, today platform/offline/evtx/)
#                   includes only itself, platform/base/ and platform/files/
#   app-from-below  below app/ nothing includes app/, but the files that define the window's
#                   methods (EventLogViewer::…) may include app/event_log_viewer.h; results/
#                   gets its colours handed in, never from app/palette.h
#   upward          no file includes a folder above its own
#   platform-qt     platform/ includes no Qt header but in the general XML reader
#                   (platform/event/xml_reference.cpp, today platform/offline/event_tree.cpp)
#   core-gui        a file of the core library (what ravelstone-search links) includes no file
#                   of the GUI library, no Qt header outside QtCore, no keychain and no curl
#   backend         only the backends themselves and platform/select_platform.cpp include
#                   platform/offline/ and platform/windows/
# The core library's files are listed below (core_file); keep them in step with the CMake lists.
set -euo pipefail
cd "$(dirname "$0")/.."

strict=0
case ${1:-} in
  --strict) strict=1 ;;
  "") ;;
  *)
    awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"
    exit 2
    ;;
esac

qt_headers=$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || true)
if [ ! -d "$qt_headers/QtCore" ]; then
  echo "check_layers: Qt's headers not found (qtpaths6 --query QT_INSTALL_HEADERS)" >&2
  exit 2
fi

exec python3 - "$strict" "$qt_headers" <<'PY'
import os
import re
import sys

strict = sys.argv[1] == "1"
qt_headers = sys.argv[2]

LAYERS = ["platform", "core", "detection", "sources", "results", "search", "settings",
          "insight", "app"]
# Inside platform/: its sub-folders bottom to top; its own files sit between criteria/ and
# formats/, and select_platform.cpp above everything.
PLATFORM_ORDER = ["base", "os", "files", "event", "criteria", None, "formats", "offline",
                  "windows"]
EVTX_DIRS = ("platform/formats/evtx/", "platform/offline/evtx/")
EVTX_MAY_INCLUDE = ("platform/base/", "platform/files/")
XML_READERS = {"platform/event/xml_reference.cpp", "platform/offline/event_tree.cpp"}
WINDOW_HEADER = "app/event_log_viewer.h"
SOURCE_SUFFIXES = (".cpp", ".h", ".inc")

# The GUI files of search/ (every other file of search/ is core), and the core's files in
# folders that are otherwise GUI.
SEARCH_GUI = {
    "search/advanced_provider_dialog.cpp", "search/advanced_provider_dialog.h",
    "search/advanced_selection.cpp", "search/channel_choice.cpp", "search/channel_choice.h",
    "search/date_time_typing.cpp", "search/date_time_typing.h", "search/filter_panel.cpp",
    "search/max_records_editor.cpp", "search/max_records_editor.h", "search/search_runner.cpp",
    "search/time_zone_follow.cpp",
    "search/search_relay.cpp", "search/search_relay.h",  # the window's end, bound for app/
}
CORE_IN_GUI_FOLDERS = {
    "results/csv_writer.cpp", "results/csv_writer.h", "results/row_export.cpp",
    "results/row_export.h", "results/row_texts.cpp", "results/row_texts.h",
    "results/row_time.cpp", "results/row_time.h",  # the writers' time texts
    "app/search_cli.cpp", "app/search_cli.h", "app/search_cli_main.cpp",
}


def core_file(path):
    top = path.split("/", 1)[0]
    if top in ("platform", "core", "detection"):
        return True
    if top == "sources":
        return path != "sources/window_sources.cpp"
    if top == "search":
        return path not in SEARCH_GUI
    return path in CORE_IN_GUI_FOLDERS


def rank(path):
    """(layer, position inside platform/) of a product path, None outside the layers."""
    parts = path.split("/")
    if parts[0] not in LAYERS:
        return None
    layer = LAYERS.index(parts[0])
    if parts[0] != "platform":
        return (layer, 0)
    if len(parts) == 2:
        if parts[1] == "select_platform.cpp":
            return (layer, len(PLATFORM_ORDER))
        return (layer, PLATFORM_ORDER.index(None))
    sub = parts[1]
    return (layer, PLATFORM_ORDER.index(sub) if sub in PLATFORM_ORDER else PLATFORM_ORDER.index(None))


def folder_of(path):
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1] + "/"
    return parts[0] + "/"


# Qt's headers by name: the module each lives in, QtCore first.
qt_module_of = {}
modules = sorted(m for m in os.listdir(qt_headers) if m.startswith("Qt"))
modules.sort(key=lambda m: m != "QtCore")
for module in modules:
    for name in os.listdir(os.path.join(qt_headers, module)):
        qt_module_of.setdefault(name, module)


def qt_module(header):
    if "/" in header:
        first = header.split("/", 1)[0]
        return first if first.startswith("Qt") and first in modules else None
    return qt_module_of.get(header)


product = []
for top in LAYERS:
    for root, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                product.append(os.path.join(root, name))

DEFINES_WINDOW_METHOD = re.compile(r"^[A-Za-z_].*\bEventLogViewer::~?[A-Za-z_0-9]+\s*\(")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

RULES = ["evtx", "app-from-below", "upward", "platform-qt", "core-gui", "backend"]
counts = {rule: 0 for rule in RULES}
found = []
from_below_app = 0         # includes of app/ from below it, allowed ones too
window_header_allowed = 0  # of them, the window header in files defining its methods


def report(path, line, rule, text):
    counts[rule] += 1
    found.append(f"{path}:{line}: {rule}: {text}")


for path in product:
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    defines_window = any(DEFINES_WINDOW_METHOD.match(l) for l in lines)
    own = rank(path)
    core = core_file(path)
    for number, text in enumerate(lines, 1):
        m = INCLUDE.match(text)
        if not m:
            continue
        quoted, name = m.group(1) == '"', m.group(2)
        if not quoted:
            module = qt_module(name)
            if module and path.startswith("platform/") and path not in XML_READERS:
                report(path, number, "platform-qt", f"<{name}> ({module}): platform/ is standard C++ only")
            elif module and module != "QtCore" and core:
                report(path, number, "core-gui", f"<{name}> ({module}) in a core file")
            elif core and name.split("/", 1)[0] in ("qt6keychain", "qtkeychain", "curl"):
                report(path, number, "core-gui", f"<{name}> in a core file")
            continue
        target = name
        if not os.path.isfile(target):
            beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
            if not os.path.isfile(beside):
                continue  # generated (moc, ui) or from a library
            target = beside
        theirs = rank(target)
        if theirs is None:
            continue  # outside the product's folders (tests/, bench/, ...): not checked here
        if path.startswith(EVTX_DIRS):
            evtx_dir = next(d for d in EVTX_DIRS if path.startswith(d))
            if not target.startswith((evtx_dir,) + EVTX_MAY_INCLUDE):
                report(path, number, "evtx", f'"{name}": the decoder reaches only itself, '
                       "platform/base/ and platform/files/")
                continue
        if target.startswith("app/") and not path.startswith("app/"):
            from_below_app += 1
            if target == WINDOW_HEADER and defines_window:
                window_header_allowed += 1
            elif target == "app/palette.h" and path.startswith("results/"):
                report(path, number, "app-from-below", f'"{name}": results/ takes its colours '
                       "from the files that define the window's methods")
                continue
            elif target == WINDOW_HEADER:
                report(path, number, "app-from-below", f'"{name}" in a file that defines no '
                       "window method")
                continue
            else:
                report(path, number, "app-from-below", f'"{name}" below app/')
                continue
        elif theirs > own:
            report(path, number, "upward", f'"{name}": {folder_of(target)} is above '
                   f"{folder_of(path)}")
            continue
        if core and not core_file(target):
            report(path, number, "core-gui", f'"{name}" is a GUI file, included by a core file')
            continue
        backends = ("platform/offline/", "platform/windows/")
        if target.startswith(backends) and not path.startswith(backends) and \
                path != "platform/select_platform.cpp":
            report(path, number, "backend", f'"{name}": only platform/select_platform.cpp '
                   "includes the backends")
            continue

for line in found:
    print(line)
total = sum(counts.values())
summary = ", ".join(f"{rule} {counts[rule]}" for rule in RULES)
print(f"check_layers: app/ is included {from_below_app} times from below it, "
      f"{window_header_allowed} of them {WINDOW_HEADER} in files that define the window's methods")
print(f"check_layers: {len(product)} files, {total} includes break a rule ({summary})")
sys.exit(1 if strict and total else 0)
PY
