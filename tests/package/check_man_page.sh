#!/bin/sh
# check_man_page.sh GROFF PAGE: the page formats with every groff warning on and gives none; its text names
# each message the program can print, as the program spells it.
set -eu
groff=$1
page=$2
warnings=$("$groff" -ww -man -z "$page" 2>&1) || { echo "$warnings"; exit 1; }
if [ -n "$warnings" ]; then
    echo "groff -ww -man -z $page:"
    echo "$warnings"
    exit 1
fi
text=$("$groff" -man -Tutf8 -P-cbou "$page" 2>/dev/null | tr -s ' \n' '  ')
missing=0
for message in "Necessita nome do arquivo" "Arquivo não existente ou não encontrado" \
               "edits could not be written" "not saved to disk"; do
    case $text in
    *"$message"*) ;;
    *) echo "the page does not say: $message"; missing=1 ;;
    esac
done
exit $missing
