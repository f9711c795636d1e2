#!/bin/sh
# Makes the OOXML and OpenDocument fixtures of tests/data/documents from their flat sources with
# LibreOffice headless (libreoffice-writer-nogui, -calc-nogui, -impress-nogui). Run it after changing
# a source and commit the made files: the tests read them, they do not run LibreOffice.
set -eu
here=$(cd "$(dirname "$0")/../data/documents" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert() { # source format output-name
    soffice -env:UserInstallation="file://$work/profile" --headless --convert-to "$2" --outdir "$work" \
        "$here/$1" >/dev/null
    mv "$work/${1%.*}.${2%%:*}" "$here/$3"
}
convert props.fodt docx props.docx
convert props.fodt odt props.odt
convert props.fods xlsx props.xlsx
convert props.fods ods props.ods
convert props.fodp pptx props.pptx
ls -l "$here"
