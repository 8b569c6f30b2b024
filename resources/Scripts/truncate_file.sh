#!/bin/sh
# Empties one file where it stands, for a removal rule whose file must be emptied
# with administrator rights:
#     truncate_file.sh PATH [OWNER GROUP MODE]
# The file keeps its inode, owner, group and mode, so the three words after the path
# that the command record carries are not needed and not used.
#
# Run as root on a path a user handed over, it empties only a regular file that is
# not a link and has no other name, in a folder that no user but root and the file's
# owner can change. The path is walked from "/" one folder at a time; a link in any
# component is refused, and each folder is checked to be the one its path names once
# we stand in it, so a folder swapped for a link during the walk sends us nowhere.
# The file's owner may still swap its name after the checks, for a second link to a
# file that is not his: so the file is opened once, without following a link, what
# was opened is checked to be the very file the name showed, and that open file is
# emptied. Anything else is refused with a message on the standard error and status
# 1; nothing is changed then.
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
file=$(stat -c '%d %i %u %h' -- "$name") || refuse "not emptied: '$target' could not be examined."
folder_owner=${folder% *}
folder_mode=${folder#* }
# $1 device, $2 inode, $3 owner, $4 number of links of the file the name shows.
set -f
# shellcheck disable=SC2086
set -- $file
set +f
owner=$3
if [ $((0x$folder_mode & 0x12)) -ne 0 ] || { [ "$folder_owner" != 0 ] && [ "$folder_owner" != "$owner" ]; }; then
    refuse "not emptied: the folder of '$target' can be changed by another user."
fi
[ "$4" = 1 ] || refuse "not emptied: '$target' has more than one hard link."

# A shell cannot open a file without following a link or waiting on a pipe, nor
# truncate what it opened, so perl does it, with none of the caller's variables
# (which could make it load code of theirs). The open neither creates nor
# truncates, and a terminal does not become ours. Only when the open file is still
# the regular file of one link with the device, inode and owner checked above is
# it emptied, through the descriptor, not the name.
# shellcheck disable=SC2016
env -i PATH="$PATH" LC_ALL=C perl -e '
    use strict;
    use Fcntl;
    my ($name, $device, $inode, $owner) = @ARGV;
    sysopen(my $file, $name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY) or exit 1;
    my @opened = stat($file) or exit 1;
    exit 1 unless -f _ && $opened[3] == 1 && $opened[0] == $device && $opened[1] == $inode && $opened[4] == $owner;
    truncate($file, 0) or exit 1;
    close($file) or exit 1;
' -- "$name" "$1" "$2" "$3" 2>/dev/null ||
    refuse "not emptied: '$target' could not be opened as the regular file it was."
exit 0
