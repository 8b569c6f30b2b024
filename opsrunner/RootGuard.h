#pragma once
#include <QByteArray>
#include <QStringList>

#include <sys/types.h>

// The extra rules opsrunner keeps when it runs with administrator rights: the
// command file must really come from the user who asked for the rights, and only
// the erase tools may run.
namespace RootGuard {

// True when opsrunner runs as root.
bool RunningAsRoot();

// The user on whose behalf we run: PKEXEC_UID when the privileged start set it,
// else our real user id.
uid_t InvokingUser();

// An opened command file (O_PATH will do) is acceptable when it is a regular file
// owned by the invoking user or by root, with no group or other write bit, no
// access ACL and a single link: nobody else may have written it, through group
// rights, an ACL entry or another name of the same file.
bool CommandFileAcceptable(int fd, uid_t invokingUser);

// The arguments an erase tool gets with administrator rights: its own fixed option
// words first (rm: -r -R -f; our srm: those and -s -m), then "--", then the items,
// each an absolute path. An explicit "--" may end the options. False, with the
// reason in why, when any argument is neither: the whole command is refused.
bool VetEraseArguments(bool secureTool, const QStringList& arguments, QStringList& vetted, QByteArray& why);

}  // namespace RootGuard
