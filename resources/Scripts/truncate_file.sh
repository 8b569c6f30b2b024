#!/bin/sh
# Empties one file where it stands, for a removal rule whose file must be emptied
# with administrator rights:
#     truncate_file.sh PATH [OWNER GROUP MODE]
# The file keeps its inode, owner, group and mode, so the three words after the path
# that the command record carries are not needed and not used.
#
# Run as root on a path a user handed over, it empties only a regular file that is
# not a link, in a folder that no user but root and the file's owner can change. The
# path is walked from "/" one folder at a time; a link in any component is refused,
# and each folder is checked to be the one its path names once we stand in it, so a
# folder swapped for a link during the walk sends us nowhere. The file itself is
# opened without following a link. Anything else is refused with a message on the
# standard error and status 1; nothing is changed then.
set -u
PATH=/usr/sbin:/usr/bin:/sbin:/bin
LC_ALL=C
export PATH LC_ALL
unset CDPATH

refuse() {
    printf 'truncate_file.sh: %s\n' "$1" >&2
    exit 1
}

if [ $# -lt 1 ] || [ $# -gt 4 ]; then
    refuse "usage: truncate_file.sh PATH [OWNER GROUP MODE]"
fi
target=$1
case $target in
    /*/ | /) refuse "not emptied: '$target' names a folder, not a file." ;;
    /*) ;;
    *) refuse "not emptied: '$target' is not a full path." ;;
esac

# Stands in the folder named by the next component: never through a link, and only
# when the folder we are in afterwards is the one the path names.
here=
enter() {
    [ -L "$1" ] && refuse "not emptied: a folder on the path of '$target' is a symbolic link."
    [ -d "$1" ] || refuse "not emptied: a folder on the path of '$target' is missing or not a folder."
    cd -P -- "./$1" 2>/dev/null || refuse "not emptied: a folder on the path of '$target' could not be entered."
    here=$here/$1
    [ "$(pwd -P)" = "$here" ] || refuse "not emptied: a folder on the path of '$target' changed while it was walked."
}

cd / || refuse "not emptied: the root folder could not be entered."
set -f
saved_ifs=$IFS
IFS=/
# shellcheck disable=SC2086
set -- $target
IFS=$saved_ifs
set +f
name=
for part do
    [ -n "$part" ] || continue
    case $part in
        . | ..) refuse "not emptied: '$target' is not a plain full path." ;;
    esac
    [ -z "$name" ] || enter "$name"
    name=$part
done

[ -L "$name" ] && refuse "not emptied: '$target' is a symbolic link."
[ -e "$name" ] || refuse "not emptied: '$target' does not exist."
[ -f "$name" ] || refuse "not emptied: '$target' is not a regular file."

# Whoever may change the folder may swap the file after these checks.
folder=$(stat -c '%u %f' .) || refuse "not emptied: the folder of '$target' could not be examined."
owner=$(stat -c '%u' -- "$name") || refuse "not emptied: '$target' could not be examined."
folder_owner=${folder% *}
folder_mode=${folder#* }
if [ $((0x$folder_mode & 0x12)) -ne 0 ] || { [ "$folder_owner" != 0 ] && [ "$folder_owner" != "$owner" ]; }; then
    refuse "not emptied: the folder of '$target' can be changed by another user."
fi

dd if=/dev/null of="$name" oflag=nofollow,nonblock conv=nocreat status=none 2>/dev/null ||
    refuse "not emptied: '$target' could not be opened as the regular file it was."
exit 0
