#!/bin/sh
# Converts the flat OpenDocument sources in tests/data/documents into .doc, .xls and .ppt (and the package
# formats) with LibreOffice headless. The made files are committed, so the tests need no LibreOffice.
# usage: tests/tools/make_office_documents.sh [FOLDER]
set -eu
folder=${1:-$(dirname "$0")/../data/documents}
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
convert() {
    soffice -env:UserInstallation=file://"$profile" --headless --convert-to "$1" --outdir "$folder" "$folder/$2"
}
cd "$folder"
convert doc properties.fodt
convert docx properties.fodt
convert odt properties.fodt
convert xls properties.fods
convert xlsx properties.fods
convert ods properties.fods
convert ppt properties.fodp
convert pptx properties.fodp
