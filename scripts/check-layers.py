#!/usr/bin/env python3
"""Checks that every layer includes and links only the layers below it.

Layers, bottom to top (siblings on one level may not use each other):
  platform < archive < model < media, documents < engine, writers < listing < options < app/core < app/window
Inside engine/, the folders go one way too: db < state < scan < properties < rows < run. The writers see
the row walk only through the writer contract of model/writer/, never the engine. shellext/ stands alone
(GLib only); of it, the program's upper layers (options, app) may use only the plain C++ of
shellext/state/. options/model uses neither the writers nor the listing, nor the widgets of options/.
The core layers, options/model and app/core include no widget header and compile with no widget library.

What the build does is judged from its own records (BUILD/compile_commands.json): each source of a
library is compiled with include folders, and every folder of the repository it reaches through them
(an include root of build/include/<library>/, a link to a source folder, or a source folder or the
repository root given directly) is placed by its path in the layers and judged against the source's own
place. So a dependency cannot hide behind a variable, an interface library or a second include path.
Sources that are not of a layer (tests, benchmarks, fuzzers) see the whole root and are not judged.

Of the sources' text, every spelling of an include is checked: "layer/...", <layer/...> and paths
relative to the including file ("../engine/...", which the include folders do not limit); an include the
check cannot place is refused: ".." inside a path from the root ("engine/db/../rows/...", which the
compiler follows through the include-root links) and an include by macro.
Exit status 0 when the tree follows the layers, 1 with one line per fault otherwise, 2 when the build
has no compile commands (configure first).
"""
import argparse
import json
import os
import posixpath
import re
import shlex
import sys

LEVEL = {
    'platform': 0, 'archive': 1, 'model': 2, 'media': 3, 'documents': 3, 'engine': 4, 'writers': 4,
    'listing': 5, 'options': 6, 'app/core': 7, 'app/window': 8,
}
CORE = {'platform', 'archive', 'model', 'media', 'documents', 'engine', 'writers', 'listing'}
WIDGET_HEADER = re.compile(r'^Q(Widget|MainWindow|Dialog|Application|AbstractButton|PushButton|Label|LineEdit|'
                           r'TreeView|TableView|ListView|Menu|MenuBar|ToolBar|StatusBar|MessageBox|'
                           r'StyledItemDelegate|ProgressDialog|FileDialog|Splitter|TextBrowser|PlainTextEdit|'
                           r'Printer|PrintDialog|PrintPreviewDialog|CheckBox|ComboBox|SpinBox|RadioButton|'
                           r'GroupBox|Layout|BoxLayout|VBoxLayout|HBoxLayout|GridLayout)\b|^Qt(Widgets|PrintSupport)/')
# The include folders of the libraries that bring widgets.
WIDGET_FOLDER = re.compile(r'^Qt(Widgets|PrintSupport|WebEngineWidgets)$')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
MACRO_INCLUDE = re.compile(r'^\s*#\s*include\s+([A-Za-z_]\w*)')
INCLUDE_OPTIONS = ('-I', '-isystem', '-iquote', '-idirafter')
ENGINE_ORDER = ['db', 'state', 'scan', 'properties', 'rows', 'run']


def engine_folder(relative):
    parts = relative.split('/')
    return parts[1] if len(parts) >= 2 and parts[0] == 'engine' and parts[1] in ENGINE_ORDER else None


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


def use_fault(source, target):
    """Why the file or folder at source (a repository path) may not use target (one), or None."""
    source_layer, target_layer = layer_of(source), layer_of(target)
    if not source_layer or not target_layer:
        return None
    if target == 'shellext/state' or target.startswith('shellext/state/'):
        if source_layer in ('options', 'app/core', 'app/window', 'shellext'):
            return None
    if not allowed(source_layer, target_layer):
        return f'{source_layer}/ uses {target} from the layer above it' if target_layer in LEVEL and \
            source_layer in LEVEL and LEVEL[target_layer] > LEVEL[source_layer] else \
            f'{source_layer}/ uses {target} of another layer'
    source_folder, target_folder = engine_folder(source), engine_folder(target)
    if source_folder and target_folder and ENGINE_ORDER.index(target_folder) > ENGINE_ORDER.index(source_folder):
        return f'engine/{source_folder}/ uses {target} from the folder above it'
    without_widgets = source_layer in CORE or source_layer in ('shellext', 'app/core') or \
        source.startswith('options/model/')
    if without_widgets and re.match(r'options/(tree|pages)(/|$)', target):
        return f'{"options/model" if source.startswith("options/model/") else source_layer}/ uses the widgets of ' \
               f'{target}'
    if source.startswith('options/model/'):
        if target_layer in ('writers', 'listing'):
            return f'options/model/ uses {target} of the {target_layer} layer'
    return None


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
            if quote == '"' or layer_of(target):
                fault = use_fault(relative, target)
                if fault:
                    faults.append(f'{where}: includes {target}: {fault}')
            without_widgets = source_layer in CORE or source_layer in ('shellext', 'app/core') or is_option_model
            if quote == '<' and without_widgets and WIDGET_HEADER.search(target):
                faults.append(f'{where}: {source_layer}/ includes the widget header <{target}>')
            if source_layer == 'shellext' and quote == '<' and re.match(r'Q[A-Z]|Qt', target):
                faults.append(f'{where}: shellext/ includes the Qt header <{target}>')


# The build's records.

def inside(path, folder):
    return path == folder or path.startswith(folder.rstrip(os.sep) + os.sep)


def command_arguments(entry):
    return entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])


def target_of(arguments):
    """The CMake target of a compile command, from the object folder <target>.dir it writes to."""
    output = arguments[arguments.index('-o') + 1] if '-o' in arguments[:-1] else ''
    for part in output.split('/'):
        if part.endswith('.dir'):
            return part[:-len('.dir')]
    return None


def include_folders(arguments, directory):
    """The include folders of a compile command, made absolute (links not resolved)."""
    folders = []
    for i, argument in enumerate(arguments):
        for option in INCLUDE_OPTIONS:
            if argument == option and i + 1 < len(arguments):
                folders.append(arguments[i + 1])
            elif argument.startswith(option) and len(argument) > len(option) and \
                    not (option == '-I' and argument.startswith(INCLUDE_OPTIONS[1:])):
                folders.append(argument[len(option):])
    return [os.path.normpath(os.path.join(directory, folder)) for folder in folders]


def source_subfolders(root, real_root, relative):
    """A folder of the repository and every folder below it (the build tree and hidden folders left out)."""
    found = [relative]
    for folder, dirs, _ in os.walk(os.path.join(real_root, relative)):
        dirs[:] = sorted(d for d in dirs if not d.startswith('.') and
                         not os.path.exists(os.path.join(folder, d, 'CMakeCache.txt')))
        found += [os.path.relpath(os.path.join(folder, d), real_root).replace(os.sep, '/') for d in dirs]
    return found


def reached_folders(folder, real_root, real_build):
    """What an include folder puts in reach: (spelling, repository folder) pairs, the spelling being the
    path an include names the folder by ('' for a source folder given directly)."""
    real = os.path.realpath(folder)
    if inside(real, real_build):
        reached = []
        for here, dirs, files in os.walk(folder):
            for name in sorted(dirs + files):
                path = os.path.join(here, name)
                target = os.path.realpath(path)
                if os.path.islink(path) and inside(target, real_root) and not inside(target, real_build):
                    spelled = os.path.relpath(path, folder).replace(os.sep, '/')
                    reached.append((spelled, os.path.relpath(target, real_root).replace(os.sep, '/')))
        return reached
    if inside(real, real_root):
        relative = os.path.relpath(real, real_root).replace(os.sep, '/')
        return [('', '' if relative == '.' else relative)]
    return []


def check_build(root, build, faults):
    """Judges the include folders of every library source against the source's place in the layers."""
    commands = os.path.join(build, 'compile_commands.json')
    with open(commands, encoding='utf-8') as f:
        entries = json.load(f)
    real_root, real_build = os.path.realpath(root), os.path.realpath(build)
    # A generated source (moc, resources) takes the place of its target's sources.
    place_of_target, judged = {}, []
    for entry in entries:
        arguments = command_arguments(entry)
        target = target_of(arguments) or entry['file']
        source = os.path.realpath(os.path.join(entry['directory'], entry['file']))
        place = None
        if inside(source, real_root) and not inside(source, real_build):
            place = os.path.relpath(source, real_root).replace(os.sep, '/')
            if layer_of(place):
                place_of_target.setdefault(target, place)
            else:
                place = None
        judged.append((target, place, include_folders(arguments, entry['directory'])))
    seen = set()
    for target, place, folders in judged:
        place = place or place_of_target.get(target)
        if not place:
            continue
        layer = layer_of(place)
        where = 'options/model' if place.startswith('options/model/') else \
            f'engine/{engine_folder(place)}' if engine_folder(place) else layer
        for folder in folders:
            shown = os.path.relpath(folder, build) if inside(folder, build) else folder
            if layer in CORE or layer in ('shellext', 'app/core') or place.startswith('options/model/'):
                if WIDGET_FOLDER.match(os.path.basename(folder)):
                    seen_add(seen, faults, f'{target} ({where}/): compiles with the widget headers of {shown}')
            if layer == 'shellext' and re.match(r'^Qt', os.path.basename(folder)):
                seen_add(seen, faults, f'{target} ({where}/): compiles with the Qt headers of {shown}')
            for spelled, reached in reached_folders(folder, real_root, real_build):
                if reached == '':
                    seen_add(seen, faults, f'{target} ({where}/): include folder {shown} is the repository root, '
                                           f'every layer in reach')
                    continue
                if spelled and spelled != reached:
                    seen_add(seen, faults, f'{target} ({where}/): include folder {shown} reaches {reached} as '
                                           f'"{spelled}", a second path')
                for under in source_subfolders(root, real_root, reached):
                    fault = use_fault(place, under)
                    if fault:
                        seen_add(seen, faults, f'{target} ({where}/): include folder {shown} reaches {under}: '
                                               f'{fault}')
                        break


def seen_add(seen, faults, fault):
    """Adds a fault once: every source of a library has the same include folders."""
    key = re.sub(r'^(\S+) \([^)]*\)', r'\1', fault)
    if key not in seen:
        seen.add(key)
        faults.append(fault)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--build', help='the configured build tree (default: ROOT/build)')
    arguments = parser.parse_args()
    root = os.path.abspath(arguments.root)
    build = os.path.abspath(arguments.build or os.path.join(root, 'build'))
    if not os.path.isfile(os.path.join(build, 'compile_commands.json')):
        print(f'{build}/compile_commands.json: missing; configure the build first', file=sys.stderr)
        return 2
    faults = []
    for top in sorted(LEVEL) + ['shellext']:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                relative = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')
                if name.endswith(('.h', '.cpp', '.c')):
                    check_includes(root, relative, faults)
    check_build(root, build, faults)
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} layer fault(s)', file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
