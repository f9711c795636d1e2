#!/usr/bin/env python3
"""Checks that every layer includes and links only the layers below it.

Layers, bottom to top (siblings on one level may not use each other):
  platform < archive < model < media, documents < engine < writers < listing < options < app/core < app/window
Inside engine/, the folders go one way too: db < state < scan < properties < rows < run.
shellext/ stands alone (GLib only); of it, the program's upper layers (options, app) may use only the
plain C++ of shellext/state/. The core layers, options/model and app/core include no widget header.
Every spelling of an include is checked: "layer/...", <layer/...> and paths relative to the including
file ("../engine/..."); an include the check cannot place is refused: ".." inside a path from the root
("engine/db/../rows/...", which the compiler follows through the include-root links) and an include
by macro. Of the CMake files, both am_add_library's DEPS and target_link_libraries (each
engine folder is a library am_engine_<folder>, linking only those below it). The compiler refuses an
include spelled from the root as well (cmake/AmLibrary.cmake), but not a relative one.
Exit status 0 when the tree follows the layers, 1 with one line per fault otherwise.
"""
import argparse
import os
import posixpath
import re
import sys

LEVEL = {
    'platform': 0, 'archive': 1, 'model': 2, 'media': 3, 'documents': 3, 'engine': 4,
    'writers': 5, 'listing': 6, 'options': 7, 'app/core': 8, 'app/window': 9,
}
LIBRARY = {
    'am_platform': 'platform', 'am_archive': 'archive', 'am_model': 'model', 'am_writer_contract': 'model',
    'am_media': 'media',
    'am_documents': 'documents', 'am_engine': 'engine', 'am_writers': 'writers', 'am_listing': 'listing',
    'am_options_model': 'options', 'am_options': 'options', 'am_app_core': 'app/core',
    'am_app_window': 'app/window',
    'am_engine_db': 'engine', 'am_engine_state': 'engine', 'am_engine_scan': 'engine',
    'am_engine_properties': 'engine', 'am_engine_rows': 'engine', 'am_engine_run': 'engine',
}
# The libraries that bring widgets: none of them below the window.
WIDGET_LIBRARY = re.compile(r'^(Qt6::(Widgets|PrintSupport|WebEngineWidgets)|am_options|am_app_window)$')
CORE = {'platform', 'archive', 'model', 'media', 'documents', 'engine', 'writers', 'listing'}
WIDGET_HEADER = re.compile(r'^Q(Widget|MainWindow|Dialog|Application|AbstractButton|PushButton|Label|LineEdit|'
                           r'TreeView|TableView|ListView|Menu|MenuBar|ToolBar|StatusBar|MessageBox|'
                           r'StyledItemDelegate|ProgressDialog|FileDialog|Splitter|TextBrowser|PlainTextEdit|'
                           r'Printer|PrintDialog|PrintPreviewDialog|CheckBox|ComboBox|SpinBox|RadioButton|'
                           r'GroupBox|Layout|BoxLayout|VBoxLayout|HBoxLayout|GridLayout)\b|^Qt(Widgets|PrintSupport)/')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
MACRO_INCLUDE = re.compile(r'^\s*#\s*include\s+([A-Za-z_]\w*)')
LIBRARY_CALL = re.compile(r'\b(?:am_add_library|target_link_libraries)\s*\(\s*([\w-]+)([^)]*)\)', re.S)


ENGINE_ORDER = ['db', 'state', 'scan', 'properties', 'rows', 'run']


def engine_folder(relative):
    parts = relative.split('/')
    return parts[1] if len(parts) > 2 and parts[0] == 'engine' and parts[1] in ENGINE_ORDER else None


def engine_library_folder(library):
    """The engine folder of a library am_engine_<folder>."""
    folder = library[len('am_engine_'):] if library.startswith('am_engine_') else None
    return folder if folder in ENGINE_ORDER else None


def layer_of(relative):
    parts = relative.split('/')
    if parts[0] == 'app':
        return '/'.join(parts[:2]) if '/'.join(parts[:2]) in LEVEL else None
    return parts[0] if parts[0] in LEVEL or parts[0] == 'shellext' else None


def allowed(source_layer, target_layer):
    if source_layer == target_layer:
        return True
    if source_layer == 'shellext' or target_layer == 'shellext':
        return False
    return LEVEL[target_layer] < LEVEL[source_layer]


def include_target(root, relative, quote, target):
    """The repository path an include names: a quoted include is looked up beside the including file
    first, as the compiler does; every other spelling is taken from the repository root."""
    if quote == '"':
        beside = os.path.normpath(os.path.join(os.path.dirname(relative), target)).replace(os.sep, '/')
        if target.startswith(('./', '../')) or os.path.exists(os.path.join(root, beside)):
            return beside
    return posixpath.normpath(target)


def logical_lines(f):
    """The lines of a source file with continued lines joined, each with the number of its first line."""
    pending, start = '', 0
    for number, line in enumerate(f, 1):
        if not pending:
            start = number
        line = line.rstrip('\r\n')
        if line.endswith('\\'):
            pending += line[:-1]
            continue
        yield start, pending + line
        pending = ''
    if pending:
        yield start, pending


def check_includes(root, relative, faults):
    source_layer = layer_of(relative)
    is_option_model = relative.startswith('options/model/')
    with open(os.path.join(root, relative), encoding='utf-8', errors='replace') as f:
        for number, line in logical_lines(f):
            where = f'{relative}:{number}'
            m = INCLUDE.match(line)
            if not m:
                macro = MACRO_INCLUDE.match(line)
                if macro:
                    faults.append(f'{where}: include by macro {macro.group(1)}: name the header, so that its '
                                  f'layer can be checked')
                continue
            quote, written = m.groups()
            if not written.startswith(('./', '../')) and '..' in written.split('/'):
                spelled = f'"{written}"' if quote == '"' else f'<{written}>'
                faults.append(f'{where}: {spelled} climbs with .. inside a path from the root: write the path '
                              f'the header has')
                continue
            target = include_target(root, relative, quote, written)
            target_layer = layer_of(target)
            if quote == '"' or target_layer:
                if target.startswith('shellext/state/') and source_layer in ('options', 'app/core', 'app/window',
                                                                             'shellext'):
                    continue
                if target_layer and not allowed(source_layer, target_layer):
                    faults.append(f'{where}: {source_layer}/ includes {target} from the layer above it')
                source_folder, target_folder = engine_folder(relative), engine_folder(target)
                if source_folder and target_folder and \
                        ENGINE_ORDER.index(target_folder) > ENGINE_ORDER.index(source_folder):
                    faults.append(f'{where}: engine/{source_folder}/ includes {target} from the folder above it')
                if is_option_model and re.match(r'options/(tree|pages)/', target):
                    faults.append(f'{where}: options/model/ includes the widgets of {target}')
            without_widgets = source_layer in CORE or source_layer in ('shellext', 'app/core') or is_option_model
            if quote == '<' and without_widgets and WIDGET_HEADER.search(target):
                faults.append(f'{where}: {source_layer}/ includes the widget header <{target}>')
            if source_layer == 'shellext' and quote == '<' and re.match(r'Q[A-Z]|Qt', target):
                faults.append(f'{where}: shellext/ includes the Qt header <{target}>')


def check_links(root, relative, faults):
    folder_layer = layer_of(relative)
    with open(os.path.join(root, relative), encoding='utf-8') as f:
        text = f.read()
    for m in LIBRARY_CALL.finditer(text):
        source_layer = LIBRARY.get(m.group(1), folder_layer)
        if source_layer is None:
            continue
        if source_layer in CORE or source_layer == 'app/core' or m.group(1) == 'am_options_model' or \
                (m.group(1) not in LIBRARY and relative.startswith('options/model/')):
            for dep in re.findall(r'[\w:]+', m.group(2)):
                if WIDGET_LIBRARY.match(dep):
                    faults.append(f'{relative}: {m.group(1)} links the widget library {dep}')
        for dep in re.findall(r'\bam_\w+', m.group(2)):
            target_layer = LIBRARY.get(dep)
            if target_layer and not allowed(source_layer, target_layer):
                faults.append(f'{relative}: {m.group(1)} links {dep} from the layer above it')
            source_folder, target_folder = engine_library_folder(m.group(1)), engine_library_folder(dep)
            if source_folder and target_folder and \
                    ENGINE_ORDER.index(target_folder) > ENGINE_ORDER.index(source_folder):
                faults.append(f'{relative}: {m.group(1)} links {dep} from the engine folder above it')


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    root = os.path.abspath(parser.parse_args().root)
    faults = []
    for top in sorted(LEVEL) + ['shellext']:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                relative = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')
                if name.endswith(('.h', '.cpp', '.c')):
                    check_includes(root, relative, faults)
                elif name == 'CMakeLists.txt':
                    check_links(root, relative, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} layer fault(s)', file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
